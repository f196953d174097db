pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quenna

// A scrolling grid of titles and poster ads over a VideoGridModel, with content above (banners)
// and below (pagination) scrolling along. Cells are made lazily, 900 pixels ahead of the view.
// The keyboard treats the grid as one stop: Tab reaches the current card only (and leaves the grid
// from it), the arrow keys move the focus from card to card and scroll it into view, Enter opens.
Item {
    id: root

    required property VideoGridModel gridModel
    property ImageCache imageCache
    property AdService adService
    property string adPlacement
    property real sideInset: 16
    property alias header: grid.header
    property alias footer: grid.footer
    // Items above and below the cells, made with the file that uses the grid; a header or footer
    // component takes their place.
    property alias headerContent: grid.headerContent
    property alias footerContent: grid.footerContent
    property alias view: grid
    readonly property url adCardFile: ModuleTypes.url("AdPosterGridCard")
    // The width left for the cells, also the width of the header and footer content.
    readonly property real contentWidth: Math.max(0, width - 2 * sideInset)

    signal videoActivated(int row)

    function scrollToTop() { grid.positionViewAtBeginning() }

    // An arrow key on a card: the focus goes to the next card that way (over any that cannot take
    // it, such as an ad without its picture). Returns whether the key was one of the four.
    function moveFocus(key) {
        if (key !== Qt.Key_Left && key !== Qt.Key_Right && key !== Qt.Key_Up && key !== Qt.Key_Down)
            return false
        for (let tries = 0; tries < 4; ++tries) {
            const before = grid.currentIndex
            switch (key) {
            case Qt.Key_Left: grid.moveCurrentIndexLeft(); break
            case Qt.Key_Right: grid.moveCurrentIndexRight(); break
            case Qt.Key_Up: grid.moveCurrentIndexUp(); break
            case Qt.Key_Down: grid.moveCurrentIndexDown(); break
            }
            if (grid.currentIndex === before)
                break
            // A view with layout still pending ignores the request: it is laid out first.
            grid.forceLayout()
            grid.positionViewAtIndex(grid.currentIndex, GridView.Contain)
            const cell = grid.currentItem as VideoGridCell
            if (cell && cell.takeFocus())
                break
        }
        return true
    }

    Binding {
        target: root.gridModel
        property: "availableWidth"
        value: root.contentWidth
    }

    FramedGridView {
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

        delegate: VideoGridCell {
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

            width: grid.cellWidth
            height: grid.cellHeight
            // Only the current cell's card is a Tab stop (and the focused one, until the focus has
            // left it: the toolkit keeps a focused item's Tab stop).
            readonly property int cardFocusPolicy: GridView.isCurrentItem || (card && card.activeFocus)
                                                   ? Qt.StrongFocus : Qt.ClickFocus
            card: cell.isAd ? (adLoader.item as T.Control) : titleCard
            Keys.onPressed: event => event.accepted = root.moveFocus(event.key)
            // A card reached by Tab or the pointer becomes the current one.
            onCardFocused: root.view.currentIndex = cell.index

            VideoCard {
                id: titleCard
                visible: !cell.isAd
                enabled: !cell.isAd
                focusPolicy: cell.cardFocusPolicy
                width: root.gridModel.cellWidth
                height: root.gridModel.cellHeight
                name: cell.name
                image: cell.image
                type: cell.type
                pidBadge: cell.pidBadge
                durationBadge: cell.durationBadge
                imageCache: root.imageCache
                onClicked: root.videoActivated(cell.index)
            }
            // The room of a poster ad still on its way: a quiet card the ad will replace.
            Card {
                visible: cell.reservedAd
                width: root.gridModel.cellWidth
                height: root.gridModel.cellHeight
            }
            // Made from the module's file of its type and tied to the cell once made: Qt 6.4's
            // Loader cannot make a component written in this file, whose components are bound to
            // it; and a Component of the type would be compiled with the grid, at start-up, before
            // any ad is there to show.
            Loader {
                id: adLoader
                active: cell.isAd && !cell.reservedAd
                width: root.gridModel.cellWidth
                height: root.gridModel.cellHeight
                source: root.adCardFile
                onLoaded: {
                    const adCard = item as AdPosterGridCard
                    adCard.focusPolicy = Qt.binding(() => cell.cardFocusPolicy)
                    adCard.service = Qt.binding(() => root.adService)
                    adCard.item = Qt.binding(() => cell.ad)
                    adCard.placement = Qt.binding(() => root.adPlacement)
                }
            }
        }
    }
}
