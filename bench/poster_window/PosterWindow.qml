import QtQuick
import QtQuick.Window
import Quenna

// 120 posters in 240 × 135 cells, all on screen at once. "cells" draws them through PosterImage
// (decoded at the cell's size), "bare" through its state and image view alone (no placeholder, ring
// or fallback items), "full" through the same image cache decoded at full size, "image"
// through Qt Quick's own Image decoded at the cell's size over the engine's network disk cache,
// "empty" is the same window, caption included, without posters.
Window {
    id: window

    required property AppServices services
    required property string mode
    required property string posterBase
    readonly property int posterCount: mode === "empty" ? 0 : 120
    property int ready: 0
    property int failed: 0

    width: 12 * 240
    height: 10 * 135
    color: "#f6f6f6"
    title: "posters (" + mode + ")"

    function settle(status) {
        if (status === PosterImageState.Ready)
            ready++
        else if (status === PosterImageState.Fallback)
            failed++
    }

    // Every window of the program draws text. The caption puts the text pipeline in all three
    // windows — under Mesa's software OpenGL that includes the compiled code that samples
    // textures, about 11 MB of the compiler library's pages — so the growth is the posters' own.
    Text {
        text: window.title
    }

    Grid {
        columns: 12
        Repeater {
            model: window.posterCount
            delegate: window.mode === "cells" ? cellPoster
                    : window.mode === "bare" ? barePoster
                    : window.mode === "image" ? qtImage : fullPoster
        }
    }

    Component {
        id: cellPoster
        PosterImage {
            required property int index
            width: 240
            height: 135
            url: window.posterBase + index + ".jpg"
            imageCache: window.services.imageCache
            onStatusChanged: window.settle(status)
        }
    }

    Component {
        id: barePoster
        Item {
            required property int index
            width: 240
            height: 135
            clip: true
            PosterImageState {
                id: bareState
                boxWidth: 240
                boxHeight: 135
                url: window.posterBase + index + ".jpg"
                imageCache: window.services.imageCache
                onStatusChanged: window.settle(status)
            }
            ImageView {
                anchors.fill: parent
                picture: bareState.picture
            }
        }
    }

    Component {
        id: fullPoster
        Item {
            required property int index
            width: 240
            height: 135
            clip: true
            // An unbounded box: the cache decodes the whole picture.
            PosterImageState {
                id: fullState
                boxWidth: Number.POSITIVE_INFINITY
                boxHeight: Number.POSITIVE_INFINITY
                url: window.posterBase + index + ".jpg"
                imageCache: window.services.imageCache
                onStatusChanged: window.settle(status)
            }
            ImageView {
                anchors.fill: parent
                picture: fullState.picture
            }
        }
    }

    Component {
        id: qtImage
        Image {
            required property int index
            width: 240
            height: 135
            clip: true
            asynchronous: true
            cache: true
            fillMode: Image.PreserveAspectCrop
            sourceSize.width: 240
            sourceSize.height: 135
            source: window.posterBase + index + ".jpg"
            onStatusChanged: {
                if (status === Image.Ready)
                    window.ready++
                else if (status === Image.Error)
                    window.failed++
            }
        }
    }
}
