import QtQuick
import QtQuick.Controls
import QtTest
import Quenna
import QuennaTest

Item {
    id: root
    width: 600
    height: 400

    Component {
        id: posterComponent
        PosterImage {
            width: 240
            height: 135
            imageCache: TestSupport.services.imageCache
            retryDelayMs: 80
        }
    }

    Component {
        id: gridComponent
        VideoGrid {
            width: 600
            height: 400
            imageCache: TestSupport.services.imageCache
            adService: TestSupport.services.ads
        }
    }

    Component {
        id: framedGridComponent
        VideoGrid {
            id: framed
            width: 600
            height: 400
            imageCache: TestSupport.services.imageCache
            adService: TestSupport.services.ads
            headerContent: Rectangle {
                objectName: "aboveCells"
                width: framed.contentWidth
                height: 50
            }
            footerContent: Rectangle {
                objectName: "belowCells"
                width: framed.contentWidth
                height: 30
            }
        }
    }

    Component {
        id: ownHeaderComponent
        Rectangle {
            objectName: "ownHeader"
            width: 100
            height: 20
        }
    }

    Component {
        id: keyboardComponent
        Column {
            id: holder
            required property VideoGridModel gridModel
            property alias grid: keyGrid
            property alias after: afterGrid
            property alias before: beforeGrid
            width: 600
            Button { id: beforeGrid; text: "before" }
            VideoGrid {
                id: keyGrid
                gridModel: holder.gridModel
                width: 600
                height: 360
                imageCache: TestSupport.services.imageCache
                adService: TestSupport.services.ads
            }
            Button { id: afterGrid; text: "after" }
        }
    }

    TestCase {
        name: "VideoGridKeys"
        when: windowShown

        // Two columns: the arrows move the focus from card to card, the grid scrolling the
        // focused one into view.
        function test_arrowsMoveTheFocus_data() {
            return [
                { tag: "right", keys: [Qt.Key_Right], index: 1 },
                { tag: "down", keys: [Qt.Key_Down], index: 2 },
                { tag: "left at the edge", keys: [Qt.Key_Left], index: 0 },
                { tag: "down out of view", keys: [Qt.Key_Down, Qt.Key_Down, Qt.Key_Down, Qt.Key_Right], index: 7 },
                { tag: "back up", keys: [Qt.Key_Down, Qt.Key_Down, Qt.Key_Up], index: 2 },
            ]
        }
        function test_arrowsMoveTheFocus(data) {
            const holder = createTemporaryObject(keyboardComponent, root, {gridModel: TestSupport.videoGrid(8)})
            const grid = holder.grid
            tryVerify(() => grid.view.itemAtIndex(0) !== null)
            verify(grid.view.itemAtIndex(0).takeFocus())
            for (const key of data.keys)
                keyClick(key)
            compare(grid.view.currentIndex, data.index)
            const cell = grid.view.currentItem
            verify(cell.card.activeFocus)
            verify(cell.card.visualFocus) // the ring shows
            const view = grid.view
            verify(cell.y >= view.contentY - 0.5 && cell.y + cell.height <= view.contentY + view.height + 0.5,
                   "cell at " + cell.y + " outside " + view.contentY + "+" + view.height)
        }

        // Tab leaves the grid from the card it is on; back-tab comes back to that card, and leaves
        // the grid from there too (the card the focus came from is no stop any more).
        function test_tabEntersAndLeavesOnce() {
            const holder = createTemporaryObject(keyboardComponent, root, {gridModel: TestSupport.videoGrid(8)})
            const grid = holder.grid
            tryVerify(() => grid.view.itemAtIndex(1) !== null)
            verify(grid.view.itemAtIndex(0).takeFocus())
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Tab)
            verify(holder.after.activeFocus)
            keyClick(Qt.Key_Backtab)
            verify(grid.view.itemAtIndex(1).card.activeFocus)
            keyClick(Qt.Key_Backtab)
            verify(holder.before.activeFocus)
        }

        // Enter opens the focused card.
        function test_enterOpensTheFocusedCard() {
            const holder = createTemporaryObject(keyboardComponent, root, {gridModel: TestSupport.videoGrid(8)})
            const grid = holder.grid
            tryVerify(() => grid.view.itemAtIndex(0) !== null)
            const opened = signalSpy.createObject(grid, {target: grid, signalName: "videoActivated"})
            verify(grid.view.itemAtIndex(0).takeFocus())
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            compare(opened.count, 1)
            compare(opened.signalArguments[0][0], 2)
        }
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }

    TestCase {
        name: "VideoGrid"
        when: windowShown

        function test_titleCardsStayWhenAdsArrive() {
            const grid = createTemporaryObject(gridComponent, root, {gridModel: TestSupport.videoGrid(8)})
            compare(grid.gridModel.columns, 2)
            tryVerify(() => grid.view.itemAtIndex(3) !== null)
            const cards = [0, 1, 2, 3].map(row => grid.view.itemAtIndex(row))
            TestSupport.setGridAds(grid.gridModel, [TestSupport.adItem("一", "https://a.example/1", false)])
            // The ad follows the first row; every title keeps the cell it had.
            tryVerify(() => grid.view.itemAtIndex(2) !== null && grid.view.itemAtIndex(2).isAd)
            verify(grid.view.itemAtIndex(0) === cards[0])
            verify(grid.view.itemAtIndex(1) === cards[1])
            verify(grid.view.itemAtIndex(3) === cards[2])
            verify(grid.view.itemAtIndex(4) === cards[3])
        }

        // An ad cell shows its poster card, sized to the cell and carrying the grid's service and
        // placement.
        function test_adCellShowsItsCard() {
            const grid = createTemporaryObject(gridComponent, root,
                                               {gridModel: TestSupport.videoGrid(8), adPlacement: "client://test/poster"})
            tryVerify(() => grid.view.itemAtIndex(3) !== null)
            TestSupport.setGridAds(grid.gridModel, [TestSupport.adItem("一", "https://a.example/1", true)])
            tryVerify(() => grid.view.itemAtIndex(2) !== null && grid.view.itemAtIndex(2).isAd)
            const cell = grid.view.itemAtIndex(2)
            tryVerify(() => cell.card !== null)
            compare(cell.card.item.title, "一")
            compare(cell.card.placement, "client://test/poster")
            verify(cell.card.service === TestSupport.services.ads)
            verify(cell.card.visible)
            compare(cell.card.width, grid.gridModel.cellWidth)
            compare(cell.card.height, grid.gridModel.cellHeight)
        }

        // The items given as the grid's header and footer content scroll with the cells, above
        // and below them, and the header follows its content's height.
        function test_headerAndFooterContentFrameTheCells() {
            const grid = createTemporaryObject(framedGridComponent, root, {gridModel: TestSupport.videoGrid(2)})
            tryVerify(() => grid.view.itemAtIndex(1) !== null)
            const above = grid.headerContent
            const below = grid.footerContent
            verify(above.parent === grid.view.headerItem)
            verify(below.parent === grid.view.footerItem)
            verify(above.visible && below.visible)
            compare(grid.view.headerItem.height, 50)
            const cell = grid.view.itemAtIndex(1)
            const bottomOf = item => item.mapToItem(grid, 0, item.height).y
            const topOf = item => item.mapToItem(grid, 0, 0).y
            tryVerify(() => bottomOf(above) <= topOf(cell) + 0.5, 1000,
                      bottomOf(above) + " below the cell at " + topOf(cell))
            tryVerify(() => topOf(below) >= bottomOf(cell) - 0.5, 1000,
                      topOf(below) + " above the cell's foot at " + bottomOf(cell))
            above.height = 80
            tryCompare(grid.view.headerItem, "height", 80)
        }

        // A header component set over the content slots keeps its own item.
        function test_headerComponentStillServes() {
            const grid = createTemporaryObject(gridComponent, root,
                                               {gridModel: TestSupport.videoGrid(2), header: ownHeaderComponent})
            tryVerify(() => grid.view.headerItem !== null)
            compare(grid.view.headerItem.objectName, "ownHeader")
        }
    }

    Component {
        id: cardComponent
        VideoCard {
            width: 200
            height: 180
        }
    }
    Component {
        id: localCardComponent
        LocalVideoCard {
            width: 320
        }
    }

    TestCase {
        name: "Cards"
        when: windowShown

        function findByName(item, name) {
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findByName(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        // A history card draws how much of the episode was watched along its poster's foot.
        function test_watchedShare_data() {
            return [
                { tag: "favorite", progress: -1, shown: false, share: 0 },
                { tag: "quarter", progress: 0.25, shown: true, share: 0.25 },
                { tag: "finished", progress: 1, shown: true, share: 1 },
            ]
        }
        function test_watchedShare(data) {
            const card = createTemporaryObject(localCardComponent, root, {name: "片名", progress: data.progress})
            const track = findByName(card, "watchedTrack")
            compare(track.visible, data.shown)
            fuzzyCompare(findByName(card, "watchedBar").width, track.width * data.share, 0.01)
        }

        // A name the card cuts short gets a tooltip with the name, bounded; one that fits gets none.
        function test_truncatedNamesHaveABoundedTooltip_data() {
            const longName = "很长的片名".repeat(2000)
            return [
                { tag: "grid, fits", card: cardComponent, name: "短片名", shown: false },
                { tag: "grid, cut", card: cardComponent, name: longName, shown: true },
                { tag: "library, fits", card: localCardComponent, name: "短片名", shown: false },
                { tag: "library, cut", card: localCardComponent, name: longName, shown: true },
            ]
        }
        function test_truncatedNamesHaveABoundedTooltip(data) {
            const card = createTemporaryObject(data.card, root, {name: data.name})
            waitForRendering(card)
            mouseMove(card, card.width / 2, card.height / 2)
            tryCompare(card, "hovered", true)
            let tip = null
            for (let i = 0; i < card.children.length; ++i)
                if (card.children[i].objectName === "titleToolTip")
                    tip = card.children[i]
            verify(tip !== null)
            compare(tip.shown, data.shown)
            if (!data.shown)
                return
            tryVerify(() => tip.popup !== null && tip.popup.opened, 3000)
            verify(tip.popup.text.length <= 200)
            verify(tip.popup.height < root.height)
        }
    }

    TestCase {
        name: "PosterImage"
        when: windowShown

        function test_usablePictureLoads() {
            const url = TestSupport.posterUrl("ok", "first")
            const poster = createTemporaryObject(posterComponent, root, {url: "  " + url + "  "})
            tryCompare(poster, "status", PosterImageState.Ready)
            compare(TestSupport.requestCount(url), 1)
        }

        function test_hostlessAddressMakesNoRequest() {
            const poster = createTemporaryObject(posterComponent, root, {url: "https:///poster/ok/x.png"})
            tryCompare(poster, "status", PosterImageState.Fallback)
            compare(TestSupport.requestCount(TestSupport.posterUrl("ok", "x")), 0)
        }

        function childNamed(item, name) {
            for (let i = 0; i < item.children.length; ++i)
                if (item.children[i].objectName === name)
                    return item.children[i]
            return null
        }

        // Without a picture the box says so at its own size: never cut, in portrait cells too.
        function test_noPictureFitsItsBox_data() {
            return [
                { tag: "landscape", width: 240, height: 135 },
                { tag: "portrait", width: 150, height: 270 },
                { tag: "thumbnail", width: 112, height: 72 },
                { tag: "tiny", width: 40, height: 60 },
            ]
        }
        function test_noPictureFitsItsBox(data) {
            const poster = createTemporaryObject(posterComponent, root,
                                                 {url: "", width: data.width, height: data.height})
            tryCompare(poster, "status", PosterImageState.Fallback)
            const fallback = childNamed(poster, "posterFallback")
            verify(fallback.visible)
            const column = fallback.children[0]
            for (let i = 0; i < column.children.length; ++i) {
                const part = column.children[i]
                if (!part.visible)
                    continue
                const box = part.mapToItem(poster, 0, 0, part.width, part.height)
                verify(box.x >= 0 && box.y >= 0, JSON.stringify(box))
                verify(box.x + box.width <= data.width && box.y + box.height <= data.height, JSON.stringify(box))
            }
            const text = childNamed(column, "posterFallbackText")
            if (text.visible)
                verify(!text.truncated && text.implicitWidth <= column.width)
        }

        function test_notFoundIsFinal() {
            const url = TestSupport.posterUrl("404", "gone")
            const poster = createTemporaryObject(posterComponent, root, {url: url})
            tryCompare(poster, "status", PosterImageState.Fallback)
            compare(poster.attempt, 0)
            verify(!poster.retryScheduled)
            compare(TestSupport.requestCount(url), 1)
        }

        function test_otherFailureRetriesOnce() {
            const url = TestSupport.posterUrl("500", "flaky")
            const poster = createTemporaryObject(posterComponent, root, {url: url})
            tryCompare(poster, "retryScheduled", true)
            compare(poster.status, PosterImageState.Loading)
            tryCompare(poster, "status", PosterImageState.Fallback)
            compare(poster.attempt, 1)
            compare(TestSupport.requestCount(url), 2)
        }

        function test_addressChangeCancelsThePendingRetry() {
            const failing = TestSupport.posterUrl("500", "changing")
            const good = TestSupport.posterUrl("ok", "changed")
            const poster = createTemporaryObject(posterComponent, root, {url: failing, retryDelayMs: 60000})
            tryCompare(poster, "retryScheduled", true)
            poster.url = good
            verify(!poster.retryScheduled)
            compare(poster.attempt, 0)
            tryCompare(poster, "status", PosterImageState.Ready)
            compare(TestSupport.requestCount(failing), 1)
            compare(TestSupport.requestCount(good), 1)
        }
    }
}
