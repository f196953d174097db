import QtQuick
import Qt5Compat.GraphicalEffects
import Quenna

// One banner ad at the full width given, its own aspect ratio, rounded corners and the "广告"
// badge; nothing at all without a cached picture that decodes.
ClickableAd {
    id: banner

    readonly property bool showable: item.hasLocalImage && picture.status === Image.Ready

    visible: showable
    implicitHeight: showable && picture.implicitWidth > 0 ? width * picture.implicitHeight / picture.implicitWidth : 0
    height: implicitHeight

    contentItem: Item {
        Image {
            id: picture
            anchors.fill: parent
            source: banner.item.localPicUrl
            fillMode: Image.Stretch
            smooth: true
            mipmap: true
            layer.enabled: true
            layer.effect: OpacityMask {
                maskSource: Rectangle {
                    width: picture.width // qmllint disable unqualified
                    height: picture.height // qmllint disable unqualified
                    radius: 12
                }
            }
        }
        AdBadge {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: 7
            anchors.bottomMargin: 7
        }
    }
}
