import QtQuick
import Quenna

// One banner ad at the full width given, its own aspect ratio, rounded corners and the "广告"
// badge; nothing at all without a cached picture that decodes.
ClickableAd {
    id: banner

    readonly property bool showable: item.hasLocalImage && picture.ready

    visible: showable
    implicitHeight: showable ? width * picture.implicitHeight / picture.implicitWidth : 0
    height: implicitHeight

    contentItem: Item {
        RoundedPicture {
            id: picture
            anchors.fill: parent
            source: banner.item.localPicUrl
            radius: 12
        }
        AdBadge {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: 7
            anchors.bottomMargin: 7
        }
    }
}
