import QtQuick
import Quenna

// An ad in a cell of a video grid: the picture covering the whole cell, the "广告" badge.
ClickableAd {
    id: card

    visible: item.hasLocalImage

    contentItem: Card {
        clip: true
        Image {
            anchors.fill: parent
            anchors.margins: 1
            source: card.item.localPicUrl
            fillMode: Image.PreserveAspectCrop
            sourceSize.width: width * 2
            asynchronous: true
            smooth: true
        }
        AdBadge {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: 7
            anchors.bottomMargin: 7
        }
    }
}
