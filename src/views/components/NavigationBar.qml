pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quenna

// The bottom navigation of narrow windows: the destinations side by side, labels always shown.
// model: items with the roles iconName and label.
Rectangle {
    id: bar

    property alias model: entries.model
    property int currentIndex: 0
    property int attentionIndex: -1

    signal activated(int index)

    implicitHeight: 72
    color: Theme.navigationBarBackground
    Accessible.role: Accessible.PageTabList
    Accessible.name: "导航"

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: Theme.cardBorderColor
    }
    Row {
        anchors.fill: parent
        anchors.topMargin: 4
        Repeater {
            id: entries
            NavigationEntry {
                required property int index
                required iconName
                required property string label
                width: bar.width / Math.max(entries.count, 1)
                text: label
                selected: index === bar.currentIndex
                attention: index === bar.attentionIndex
                indicatorColor: Theme.navigationBarIndicator
                onClicked: bar.activated(index)
            }
        }
    }
}
