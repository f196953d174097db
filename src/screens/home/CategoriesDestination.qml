pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quenna

// Every category of the selected source as a chip; a chip opens its first page.
Flickable {
    id: page

    required property HomeScreenState home

    contentHeight: column.implicitHeight + 22 + 90
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: column
        x: 20
        y: 22
        width: page.width - 40

        Row {
            spacing: 10
            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "grid_view"
                size: 26
                color: Theme.primary
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: "全部分类"
                font.pixelSize: 24
                font.bold: true
                color: Theme.onSurface
            }
        }
        Item { width: 1; height: 4 }
        Label {
            text: "探索当前服务提供的分类"
            font.pixelSize: 14
            color: Theme.onSurfaceVariant
        }
        Item { width: 1; height: 18 }
        Flow {
            width: parent.width
            spacing: 9
            Accessible.role: Accessible.List
            Accessible.name: "分类列表"
            Repeater {
                model: page.home.catalog.categoryNames
                ActionChip {
                    required property string modelData
                    text: modelData
                    iconName: "play_arrow"
                    onClicked: page.home.openCategory(modelData)
                }
            }
        }
    }
}
