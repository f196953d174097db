pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quenna

// Text ads in a card under a "推广" header; each line opens its own ad.
Card {
    id: list

    property AdService service
    property AdListModel ads

    visible: ads !== null && ads.count > 0
    implicitHeight: visible ? column.implicitHeight + 12 + 10 : 0
    height: implicitHeight

    Column {
        id: column
        x: 12
        y: 12
        width: list.width - 24

        Row {
            spacing: 6
            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "campaign"
                size: 17
                color: Theme.primary
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: "推广"
                font.bold: true
                font.pixelSize: 14
                color: Theme.onSurface
            }
        }
        Item { width: 1; height: 7 }
        Repeater {
            model: list.ads
            ClickableAd {
                id: entry
                required item
                required property string line
                width: column.width
                implicitHeight: text.implicitHeight + 12
                service: list.service
                placement: "client://detail/text"
                Accessible.name: entry.line
                contentItem: Label {
                    id: text
                    topPadding: 6
                    bottomPadding: 6
                    text: entry.line
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 14
                    color: entry.hovered ? Theme.primary : Theme.onSurface
                    Accessible.ignored: true
                }
            }
        }
    }
}
