import QtQuick
import QtQuick.Window
import Quenna

// A poster from the network through the image cache, decoded at the size it is drawn: a faint
// placeholder with a small ring while it loads, the picture cropped to cover the box, or the
// neutral fallback picture.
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
        visible: posterImageState.status !== PosterImageState.Loading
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
