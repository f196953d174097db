import QtQuick
import QtQuick.Templates as T
import Quenna

// The hover and press tint of Material controls, laid over the control's container. Its state
// comes from a control template or, for entries that are not templates, from a SelectableEntry.
Rectangle {
    id: layer

    property T.Control control
    property SelectableEntry entry
    property color tint
    property real cornerRadius: 0
    readonly property bool hovered: control ? control.hovered : entry ? entry.hovered : false
    readonly property bool pressed: {
        if (layer.entry)
            return layer.entry.pressed
        const button = layer.control as T.AbstractButton
        if (button)
            return button.pressed
        const box = layer.control as T.ComboBox
        return box ? box.pressed : false
    }
    readonly property bool active: control ? control.enabled : entry ? entry.enabled : false

    anchors.fill: parent
    radius: cornerRadius
    color: tint
    opacity: !active ? 0 : pressed ? 0.12 : hovered ? 0.08 : 0
    Behavior on opacity { NumberAnimation { duration: 90 } }
}
