import QtQuick
import QtQuick.Controls
import Quenna

// One destination of the navigation rail or bar: an icon over its label, with the selection
// indicator behind the icon and an optional attention dot.
SelectableEntry {
    id: control

    property string iconName
    property bool selected: false
    property bool attention: false
    property color indicatorColor

    implicitWidth: 72
    implicitHeight: 64

    Accessible.role: Accessible.PageTab
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.selected: selected

    Item {
        anchors.fill: parent
        Rectangle {
            id: indicator
            anchors.horizontalCenter: parent.horizontalCenter
            y: 4
            width: 56
            height: 32
            radius: 16
            color: control.selected ? control.indicatorColor : "transparent"

            StateLayer {
                entry: control
                tint: Theme.onSurface
                cornerRadius: 16
            }
            FocusRing { entry: control; cornerRadius: 16 }

            MaterialIcon {
                anchors.centerIn: parent
                name: control.iconName
                color: control.selected ? Theme.primary : Theme.onSurfaceVariant
            }
            AttentionDot {
                visible: control.attention
                x: parent.width / 2 + 8
                y: 4
            }
        }
        Label {
            anchors.top: indicator.bottom
            anchors.topMargin: 4
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: control.text
            font.pixelSize: 12
            // The indicator and the colour mark the current destination; one weight for all
            // keeps the labels from changing width.
            font.weight: Font.Medium
            color: control.selected ? Theme.onSurface : Theme.onSurfaceVariant
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }
}
