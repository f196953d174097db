pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenna

// "猜你喜欢": related titles on the home grid's cards, the like ad among them. Landscape tiles fill
// their rows in the columns given, as the home grid's do; portrait tiles are at most 190 wide.
ColumnLayout {
    id: related

    property RelatedTitlesModel tiles
    property bool portrait: false
    property int landscapeColumns: 1
    property ImageCache imageCache
    property AdService adService
    property adItem likeAd

    readonly property int columns: portrait ? Math.max(1, Math.floor((width + spacing) / (190 + spacing)))
                                            : Math.max(1, landscapeColumns)
    readonly property real tileWidth: portrait ? Math.min(190, (width - spacing * (columns - 1)) / columns)
                                               : (width - spacing * (columns - 1)) / columns
    // A 16:9 picture over the card's two text lines, or a portrait poster over them.
    readonly property real tileHeight: portrait ? 315 : tileWidth * 9 / 16 + 68

    signal titleActivated(videoSummary video)

    visible: tiles !== null && tiles.count > 0
    spacing: 10

    Label {
        text: "猜你喜欢"
        font.pixelSize: 18
        font.bold: true
        color: Theme.onSurface
    }
    Flow {
        Layout.fillWidth: true
        spacing: related.spacing
        Repeater {
            model: related.tiles
            Item {
                id: slot
                required property bool isAd
                required property videoSummary video
                required property string name
                required property string image
                required property string type
                required property string pidBadge
                required property string durationBadge
                width: related.tileWidth
                height: related.tileHeight
                AdPosterGridCard {
                    anchors.fill: parent
                    visible: slot.isAd
                    enabled: visible
                    service: related.adService
                    item: related.likeAd
                    placement: "client://detail/like-c"
                }
                VideoCard {
                    anchors.fill: parent
                    visible: !slot.isAd
                    enabled: visible
                    name: slot.name
                    image: slot.image
                    type: slot.type
                    pidBadge: slot.pidBadge
                    durationBadge: slot.durationBadge
                    imageCache: related.imageCache
                    onClicked: related.titleActivated(slot.video)
                }
            }
        }
    }
}
