import QtQuick

// The hover and press tint of Material controls, laid over the control's container.
Rectangle {
    property Item control
    property color tint
    property real cornerRadius: 0

    anchors.fill: parent
    radius: cornerRadius
    color: tint
    opacity: !control || !control.enabled ? 0 : control.pressed ? 0.12 : control.hovered ? 0.08 : 0
    Behavior on opacity { NumberAnimation { duration: 90 } }
}
