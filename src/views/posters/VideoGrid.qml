import QtQuick
import QtQuick.Controls
import Quenna

// A scrolling grid of titles and poster ads over a VideoGridModel, with content above (banners)
// and below (pagination) scrolling along. Cells are made lazily, 900 pixels ahead of the view.
Item {
    id: root

    required property VideoGridModel gridModel
    property ImageCache imageCache
    property AdService adService
    property string adPlacement
    property real sideInset: 16
    property alias header: grid.header
    property alias footer: grid.footer
    property alias view: grid
    // The width left for the cells, also the width of the header and footer content.
    readonly property real contentWidth: Math.max(0, width - 2 * sideInset)

    signal videoActivated(int row)

    function scrollToTop() { grid.positionViewAtBeginning() }

    Binding {
        target: root.gridModel
        property: "availableWidth"
        value: root.contentWidth
    }

    GridView {
        id: grid
        objectName: "videoGrid"
        Accessible.role: Accessible.List
        Accessible.name: "视频列表"
        // Each cell carries the 12-pixel gap on its right; the last gap hangs into the inset.
        x: root.sideInset
        width: root.contentWidth + 12.5
        height: root.height
        model: root.gridModel
        cellWidth: (root.contentWidth + 12) / Math.max(1, root.gridModel.columns)
        cellHeight: root.gridModel.cellHeight + 12
        cacheBuffer: 900
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { parent: root; x: root.width - width; height: root.height }

        // Content above the cells (banners) that grows while the grid is at its top would grow
        // upwards, out of sight: the grid stays at its top instead.
        property real shownHeaderHeight: headerItem ? headerItem.height : 0
        property real previousHeaderHeight: 0
        onShownHeaderHeightChanged: {
            // Repositioning inside the view's own layout pass confuses it: it is done right after.
            if (contentY <= -previousHeaderHeight + 1)
                backToTop.restart()
            previousHeaderHeight = shownHeaderHeight
        }
        Timer {
            id: backToTop
            interval: 0
            onTriggered: grid.positionViewAtBeginning()
        }

        delegate: Item {
            id: cell
            required property int index
            required property bool isAd
            required property adItem ad
            required property string name
            required property string image
            required property string type
            required property string pidBadge
            required property string durationBadge
            required property bool reservedAd

            width: grid.cellWidth // qmllint disable unqualified
            height: grid.cellHeight // qmllint disable unqualified

            VideoCard {
                visible: !cell.isAd
                enabled: !cell.isAd
                width: root.gridModel.cellWidth // qmllint disable unqualified
                height: root.gridModel.cellHeight // qmllint disable unqualified
                name: cell.name
                image: cell.image
                type: cell.type
                pidBadge: cell.pidBadge
                durationBadge: cell.durationBadge
                imageCache: root.imageCache // qmllint disable unqualified
                onClicked: root.videoActivated(cell.index) // qmllint disable unqualified
            }
            // The room of a poster ad still on its way: a quiet card the ad will replace.
            Card {
                visible: cell.reservedAd
                width: root.gridModel.cellWidth // qmllint disable unqualified
                height: root.gridModel.cellHeight // qmllint disable unqualified
            }
            Loader {
                active: cell.isAd && !cell.reservedAd
                width: root.gridModel.cellWidth // qmllint disable unqualified
                height: root.gridModel.cellHeight // qmllint disable unqualified
                sourceComponent: AdPosterGridCard {
                    service: root.adService // qmllint disable unqualified
                    item: cell.ad // qmllint disable unqualified
                    placement: root.adPlacement // qmllint disable unqualified
                }
            }
        }
    }
}
