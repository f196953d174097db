import QtQuick
import QtQuick.Templates as T

// The hover and press tint of Material controls, laid over the control's container.
Rectangle {
    id: layer

    property T.Control control
    property color tint
    property real cornerRadius: 0
    readonly property bool pressed: {
        const button = layer.control as T.AbstractButton
        if (button)
            return button.pressed
        const box = layer.control as T.ComboBox
        return box ? box.pressed : false
    }

    anchors.fill: parent
    radius: cornerRadius
    color: tint
    opacity: !control || !control.enabled ? 0 : pressed ? 0.12 : control.hovered ? 0.08 : 0
    Behavior on opacity { NumberAnimation { duration: 90 } }
}
