import QtQuick
import QtQuick.Window
import Quenna

// The pre-roll and pause advertisement over the player: the picture centred and fitted inside its
// box, the label hanging below its bottom-right corner, and, when closable, a close button that
// straddles its top-right corner. An undecodable picture draws nothing and reports unavailable().
Item {
    id: overlay

    property AdService service
    property adItem item
    property string placement
    property string label: "广告"
    property bool closable: false

    signal unavailable()
    signal closeRequested()

    // The picture's box: 0.56 of the width between 180 and 420, 0.72 of the height between 160
    // and 420.
    readonly property size box: Qt.size(Math.min(Math.max(0.56 * width, 180), 420),
                                        Math.min(Math.max(0.72 * height, 160), 420))
    // The label hangs below the picture: both together fit the space, so that in a small player
    // the label never reaches the control bar beneath. The picture is shown whole and never
    // enlarged.
    readonly property real pictureScale: picture.implicitWidth > 0 && picture.implicitHeight > 0
        ? Math.min(box.width / picture.implicitWidth,
                   Math.min(box.height, height - badge.height) / picture.implicitHeight, 1)
        : 0
    readonly property size pictureSize: Qt.size(picture.implicitWidth * pictureScale,
                                                picture.implicitHeight * pictureScale)
    readonly property bool showable: item.hasLocalImage && picture.status === Image.Ready

    visible: item.hasLocalImage && picture.status !== Image.Error

    Image {
        id: picture
        visible: false
        source: overlay.item.localPicUrl
        onStatusChanged: {
            if (status === Image.Error)
                overlay.reportUnavailable()
        }
    }

    function reportUnavailable() {
        if (Window.window) {
            unavailableOnFrame.enabled = true
            Window.window.update()
        } else
            overlay.unavailable()
    }

    Connections {
        id: unavailableOnFrame
        enabled: false
        target: overlay.Window.window
        function onFrameSwapped() {
            unavailableOnFrame.enabled = false
            overlay.unavailable()
        }
    }

    ClickableAd {
        id: ad
        objectName: "overlayAd"
        visible: overlay.showable
        x: (overlay.width - overlay.pictureSize.width) / 2
        y: (overlay.height - overlay.pictureSize.height - badge.height) / 2
        width: overlay.pictureSize.width
        height: overlay.pictureSize.height + badge.height
        service: overlay.service
        item: overlay.item
        placement: overlay.placement

        contentItem: Item {
            Image {
                width: overlay.pictureSize.width
                height: overlay.pictureSize.height
                source: overlay.item.localPicUrl
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
            }
            AdBadge {
                id: badge
                objectName: "overlayLabel"
                x: overlay.pictureSize.width - width
                y: overlay.pictureSize.height
                text: overlay.label
            }
        }
    }

    IconButton {
        objectName: "overlayClose"
        visible: overlay.closable && overlay.showable
        width: 28
        height: 28
        iconSize: 17
        variant: "filled"
        iconName: "close"
        toolTip: "关闭广告"
        x: ad.x + overlay.pictureSize.width + 10 - width
        y: ad.y - 10
        onClicked: overlay.closeRequested()
    }
}
