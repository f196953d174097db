import QtQuick
import QtTest
import Quenna
import QuennaTest

// The detail screen when its detail request fails: the failure and "重试" in place of the content.
Item {
    id: root
    width: 700
    height: 700

    Component {
        id: screenComponent
        DetailScreen {
            anchors.fill: parent
            services: TestSupport.services
            sourceId: "s"
            videoId: "1"
            summary: ({ name: "某片", type: "剧集", year: "2024" })
        }
    }

    TestCase {
        name: "DetailScreen"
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

        function test_failedDetailOffersRetry() {
            const screen = createTemporaryObject(screenComponent, root)
            verify(screen)
            compare(screen.state.videoName, "某片")
            compare(screen.state.placeholderLine, "剧集 · 2024")
            tryVerify(() => findByName(screen, "detailRetry") !== null, 20000)
            const retry = findByName(screen, "detailRetry")
            compare(retry.text, "重试")
            verify(screen.state.playback.failureMessage.indexOf("（P1") > 0)
            // A 700-wide window is narrow: the bottom bar, no rail.
            verify(findByName(screen, "detailBottomBar").visible)
            compare(findByName(screen, "detailRail").visible, false)
        }
    }
}
