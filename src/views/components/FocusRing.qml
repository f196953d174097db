import QtQuick
import QtQuick.Templates as T
import Quenna

// The keyboard-focus outline drawn around a control's background.
Rectangle {
    property T.Control control
    property real cornerRadius: 0
    // Set directly by pressable items that are not control templates.
    property bool shown: control !== null && control.visualFocus

    anchors.fill: parent
    anchors.margins: -3
    radius: cornerRadius + 3
    color: "transparent"
    border.width: 2
    border.color: Theme.brand
    visible: shown
}
