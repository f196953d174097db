pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quenna

// The vertical navigation of wide windows: one entry per destination, labels always shown.
// model: items with the roles iconName and label.
Rectangle {
    id: rail

    property alias model: entries.model
    property int currentIndex: 0
    property int attentionIndex: -1
    property alias header: headerSlot.data

    signal activated(int index)

    implicitWidth: 80
    color: Theme.navigationRailBackground
    Accessible.role: Accessible.PageTabList
    Accessible.name: "导航"

    Column {
        anchors.fill: parent
        anchors.topMargin: 12
        spacing: 4

        Item {
            id: headerSlot
            width: parent.width
            height: childrenRect.height
        }
        Repeater {
            id: entries
            NavigationEntry {
                required property int index
                required iconName
                required property string label
                width: rail.width
                text: label
                selected: index === rail.currentIndex
                attention: index === rail.attentionIndex
                indicatorColor: Theme.navigationRailIndicator
                onClicked: rail.activated(index)
            }
        }
    }
}
