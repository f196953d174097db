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
