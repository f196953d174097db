import QtQuick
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
