import QtQuick
import QtQuick.Window
import Quenna

// A poster from the network through the image cache, decoded at the size it is drawn: a faint
// placeholder with a small ring while it loads, the picture cropped to cover the box, or, without
// a picture, a quiet "暂无图片" drawn at the box's own size in the theme's colours (the shipped
// fallback picture would be cropped in a tall cell, blurred when enlarged and glaring in the dark).
Item {
    id: poster

    property string url
    property string fit: "cover"
    property ImageCache imageCache
    property alias retryDelayMs: posterImageState.retryDelayMs
    readonly property alias status: posterImageState.status
    readonly property alias attempt: posterImageState.attempt
    readonly property alias retryScheduled: posterImageState.retryScheduled

    clip: true

    PosterImageState {
        id: posterImageState
        url: poster.url
        imageCache: poster.imageCache
        boxWidth: poster.width
        boxHeight: poster.height
        devicePixelRatio: Screen.devicePixelRatio
    }

    ImageView {
        anchors.fill: parent
        picture: posterImageState.picture
        visible: posterImageState.status === PosterImageState.Ready
    }
    Rectangle {
        id: noPicture
        objectName: "posterFallback"
        anchors.fill: parent
        color: Theme.surfaceContainerHigh
        visible: posterImageState.status === PosterImageState.Fallback
        // Scaled with the box's smaller side, so that it fits a narrow cell and a thumbnail alike.
        readonly property real unit: Math.min(width, height)
        Column {
            anchors.centerIn: parent
            width: parent.width - 8
            spacing: noPicture.unit * 0.04
            MaterialIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "image_not_supported"
                size: Math.max(14, Math.min(48, noPicture.unit * 0.28))
                color: Theme.onSurfaceVariant
                opacity: 0.7
            }
            Text {
                objectName: "posterFallbackText"
                width: parent.width
                visible: noPicture.unit >= 48
                text: "暂无图片"
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                font.pixelSize: Math.max(10, Math.min(15, noPicture.unit * 0.11))
                color: Theme.onSurfaceVariant
                Accessible.ignored: true
            }
        }
    }
    Rectangle {
        objectName: "posterPlaceholder"
        anchors.fill: parent
        color: "#11000000"
        visible: posterImageState.status === PosterImageState.Loading
        ProgressRing {
            anchors.centerIn: parent
            width: 20
            height: 20
            strokeWidth: 2
            running: parent.visible
            Accessible.ignored: true
        }
    }
}
