import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quenna

// One title in a video grid: the poster with its corner badges, the name and the type. The whole
// card is one button named after the title.
T.AbstractButton {
    id: card

    property string name
    property string image
    property string type
    property string pidBadge
    property string durationBadge
    property ImageCache imageCache

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    text: name
    Accessible.role: Accessible.Button
    Accessible.name: name
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    HoverHandler { cursorShape: Qt.PointingHandCursor }

    // A name cut short on the card is read whole from its tooltip.
    AppToolTip {
        objectName: "titleToolTip"
        text: ViewRules.toolTipText(card.name)
        shown: title.truncated && (card.hovered || card.visualFocus)
    }

    background: Card {
        StateLayer { control: card; tint: Theme.onSurface; cornerRadius: Theme.cardRadius }
        FocusRing { control: card; cornerRadius: Theme.cardRadius }
    }

    contentItem: Item {
        Item {
            id: picture
            x: 1
            y: 1
            width: parent.width - 2
            height: parent.height - 68
            clip: true

            PosterImage {
                anchors.fill: parent
                url: card.image
                imageCache: card.imageCache
            }
            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0x33 / 255) }
                }
            }
            PosterBadge {
                x: 7
                y: 7
                iconName: "cloud"
                text: card.pidBadge
                visible: card.pidBadge !== ""
            }
            PosterBadge {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 7
                iconName: "schedule"
                text: card.durationBadge
                visible: card.durationBadge !== ""
            }
        }
        Label {
            id: title
            anchors.top: picture.bottom
            anchors.topMargin: 9
            x: 11
            width: parent.width - 22
            text: card.name
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 15
            font.bold: true
            color: Theme.onSurface
            Accessible.ignored: true
        }
        Label {
            anchors.top: title.bottom
            anchors.topMargin: 2
            x: 11
            width: parent.width - 22
            text: card.type
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 12
            color: Theme.onSurfaceVariant
            Accessible.ignored: true
        }
    }
}
