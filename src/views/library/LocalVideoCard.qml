import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quenna

// One title of the local library: poster, name and subtitle, and a trailing action button. The
// card is one button named after the title; the action is a separate button.
T.AbstractButton {
    id: card

    property string name
    property string image
    property string subtitle
    // The share of the episode watched, drawn along the poster's foot; -1 for none.
    property real progress: -1
    property ImageCache imageCache
    property string actionIcon
    property string actionToolTip

    signal actionTriggered()

    implicitHeight: 96
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    text: name
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.description: subtitle
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    HoverHandler { cursorShape: Qt.PointingHandCursor }

    // A name cut short on the card is read whole from its tooltip.
    AppToolTip {
        objectName: "titleToolTip"
        text: ViewRules.toolTipText(card.name)
        shown: nameLabel.truncated && (card.hovered || card.visualFocus)
    }

    background: Card {
        StateLayer { control: card; tint: Theme.onSurface; cornerRadius: Theme.cardRadius }
        FocusRing { control: card; cornerRadius: Theme.cardRadius }
    }

    contentItem: Item {
        Rectangle {
            id: poster
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 112
            height: 72
            radius: 10
            color: Theme.surfaceContainerHigh
            clip: true
            PosterImage {
                anchors.fill: parent
                url: card.image
                imageCache: card.imageCache
            }
            Rectangle {
                objectName: "watchedTrack"
                anchors.bottom: parent.bottom
                width: parent.width
                height: 4
                visible: card.progress >= 0
                color: Qt.rgba(0, 0, 0, 0.45)
                Rectangle {
                    objectName: "watchedBar"
                    width: parent.width * Math.max(0, Math.min(1, card.progress))
                    height: parent.height
                    color: Theme.primary
                }
            }
        }
        Column {
            anchors.left: poster.right
            anchors.leftMargin: 14
            anchors.right: action.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Label {
                id: nameLabel
                width: parent.width
                text: card.name
                font.pixelSize: 15
                font.bold: true
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.onSurface
                Accessible.ignored: true
            }
            Label {
                width: parent.width
                text: card.subtitle
                font.pixelSize: 13
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.onSurfaceVariant
                visible: text !== ""
                Accessible.ignored: true
            }
        }
        IconButton {
            id: action
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            iconName: card.actionIcon
            toolTip: card.actionToolTip
            onClicked: card.actionTriggered()
        }
    }
}
