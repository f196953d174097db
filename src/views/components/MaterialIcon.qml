import QtQuick
import Quenna

// One glyph of the Material Icons font, by its ligature name ("home", "search", ...). Decorative:
// the control that shows it carries the accessible name.
Text {
    id: icon
    property string name
    property real size: 24

    text: name
    font.family: Theme.iconFont
    font.pixelSize: size
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    color: Theme.onSurfaceVariant
    Accessible.ignored: true
}
