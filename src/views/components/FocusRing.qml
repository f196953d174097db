import QtQuick
import QtQuick.Templates as T
import Quenna

// The keyboard-focus outline drawn around a control's background (a control template's, or a
// SelectableEntry's).
Rectangle {
    property T.Control control
    property SelectableEntry entry
    property real cornerRadius: 0
    readonly property bool shown: control ? control.visualFocus : entry ? entry.visualFocus : false

    anchors.fill: parent
    anchors.margins: -3
    radius: cornerRadius + 3
    color: "transparent"
    border.width: 2
    border.color: Theme.brand
    visible: shown
}
