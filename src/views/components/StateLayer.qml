import QtQuick
import QtQuick.Templates as T

// The hover and press tint of Material controls, laid over the control's container.
Rectangle {
    id: layer

    // A control template gives the state; other pressable items set hovered, pressed and active.
    property T.Control control
    property color tint
    property real cornerRadius: 0
    property bool hovered: control ? control.hovered : false
    property bool pressed: {
        const button = layer.control as T.AbstractButton
        if (button)
            return button.pressed
        const box = layer.control as T.ComboBox
        return box ? box.pressed : false
    }
    property bool active: control ? control.enabled : false

    anchors.fill: parent
    radius: cornerRadius
    color: tint
    opacity: !active ? 0 : pressed ? 0.12 : hovered ? 0.08 : 0
    Behavior on opacity { NumberAnimation { duration: 90 } }
}
