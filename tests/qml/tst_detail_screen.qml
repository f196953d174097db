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

    Component {
        id: relatedComponent
        RelatedTitles {
            imageCache: TestSupport.services.imageCache
            adService: TestSupport.services.ads
        }
    }

    TestCase {
        name: "RelatedTitles"
        when: windowShown

        function tiles(count) {
            const list = []
            for (let i = 0; i < count; ++i)
                list.push({ isAd: false, name: "片" + i, image: "", type: "剧集", cloudBadge: "", durationBadge: "" })
            return list
        }

        // Landscape tiles fill their rows in the columns given, on the home grid's cards; portrait
        // tiles are at most 190 wide.
        function test_tiles_data() {
            return [
                {tag: "landscape 3", width: 930, portrait: false, landscape: 3, columns: 3, tileWidth: 303.3333, tileHeight: 303.3333 * 9 / 16 + 68},
                {tag: "landscape 4", width: 1290, portrait: false, landscape: 4, columns: 4, tileWidth: 315, tileHeight: 315 * 9 / 16 + 68},
                {tag: "portrait", width: 1000, portrait: true, landscape: 6, columns: 5, tileWidth: 190, tileHeight: 315},
                {tag: "portrait narrow", width: 300, portrait: true, landscape: 6, columns: 1, tileWidth: 190, tileHeight: 315},
            ]
        }
        function test_tiles(data) {
            const related = createTemporaryObject(relatedComponent, root, {
                width: data.width, portrait: data.portrait, landscapeColumns: data.landscape, tiles: tiles(7)
            })
            compare(related.columns, data.columns)
            fuzzyCompare(related.tileWidth, data.tileWidth, 0.001)
            fuzzyCompare(related.tileHeight, data.tileHeight, 0.001)
            if (!data.portrait)
                fuzzyCompare(related.columns * related.tileWidth + (related.columns - 1) * related.spacing, data.width, 0.001)
        }

        function test_aTitleTileOpensItsTitle() {
            const related = createTemporaryObject(relatedComponent, root, {
                width: 930, landscapeColumns: 3, tiles: tiles(2)
            })
            const spy = createTemporaryObject(spyComponent, root, { target: related, signalName: "titleActivated" })
            waitForRendering(related)
            mouseClick(related, related.tileWidth / 2, 60)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0].name, "片0")
            verify(!createTemporaryObject(relatedComponent, root, { tiles: [] }).visible)
        }
    }
    Component {
        id: spyComponent
        SignalSpy {}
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
