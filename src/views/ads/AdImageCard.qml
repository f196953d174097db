import QtQuick
import Quenna

// An image ad in a card of the detail page's side column: the picture at the card's width with the
// "广告" badge; nothing without a cached picture that decodes.
ClickableAd {
    id: card

    readonly property bool showable: item.hasLocalImage && picture.ready

    placement: "client://detail/side-c"
    visible: showable
    implicitHeight: showable ? width * picture.implicitHeight / picture.implicitWidth : 0
    height: implicitHeight

    contentItem: Card {
        RoundedPicture {
            id: picture
            anchors.fill: parent
            anchors.margins: 1
            source: card.item.localPicUrl
            radius: Theme.cardRadius - 1
        }
        AdBadge {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: 7
            anchors.bottomMargin: 7
        }
    }
}
