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
            summary: TestSupport.title("s", "1", "某片", "剧集", "2024")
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
                width: data.width, portrait: data.portrait, landscapeColumns: data.landscape, tiles: TestSupport.relatedTitles(7)
            })
            compare(related.columns, data.columns)
            fuzzyCompare(related.tileWidth, data.tileWidth, 0.001)
            fuzzyCompare(related.tileHeight, data.tileHeight, 0.001)
            if (!data.portrait)
                fuzzyCompare(related.columns * related.tileWidth + (related.columns - 1) * related.spacing, data.width, 0.001)
        }

        function test_aTitleTileOpensItsTitle() {
            const related = createTemporaryObject(relatedComponent, root, {
                width: 930, landscapeColumns: 3, tiles: TestSupport.relatedTitles(2)
            })
            const spy = createTemporaryObject(spyComponent, root, { target: related, signalName: "titleActivated" })
            waitForRendering(related)
            mouseClick(related, related.tileWidth / 2, 60)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0].name, "片0")
            compare(spy.signalArguments[0][0].id, "0")
            compare(spy.signalArguments[0][0].source, "s")
            verify(!createTemporaryObject(relatedComponent, root, { tiles: TestSupport.relatedTitles(0) }).visible)
        }
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }

    Component {
        id: arrangementComponent
        DetailArrangement {}
    }

    // Which bars the screen shows and where the player goes, for the window's size.
    TestCase {
        name: "DetailArrangement"

        function test_arrangement_data() {
            return [
                {tag: "landscape phone", width: 1000, height: 500, phone: true, block: false, titleBar: false, rail: false, bottomBar: false, playerWidth: 680, playerHeight: 500},
                {tag: "portrait 850", width: 850, height: 1100, phone: false, block: true, titleBar: true, rail: false, bottomBar: true},
                {tag: "portrait 900", width: 900, height: 1200, phone: false, block: true, titleBar: true, rail: true, bottomBar: false},
                {tag: "square 700", width: 700, height: 700, phone: false, block: false, titleBar: true, rail: false, bottomBar: true, playerWidth: 700, playerHeight: 336},
                {tag: "narrow tall", width: 400, height: 900, phone: false, block: false, titleBar: true, rail: false, bottomBar: true, playerWidth: 400, playerHeight: 225},
                {tag: "767 wide", width: 767, height: 1000, phone: false, block: false, titleBar: true, rail: false, bottomBar: true, playerWidth: 767, playerHeight: 431.4375},
                {tag: "desktop", width: 1280, height: 800, phone: false, block: true, titleBar: true, rail: true, bottomBar: false},
            ]
        }
        function test_arrangement(data) {
            const arrangement = createTemporaryObject(arrangementComponent, root, { width: data.width, height: data.height })
            compare(arrangement.landscapePhone, data.phone)
            compare(arrangement.block, data.block)
            compare(arrangement.titleBar, data.titleBar)
            compare(arrangement.rail, data.rail)
            compare(arrangement.bottomBar, data.bottomBar)
            if (data.playerWidth !== undefined) {
                fuzzyCompare(arrangement.playerWidth, data.playerWidth, 0.001)
                fuzzyCompare(arrangement.playerHeight, data.playerHeight, 0.001)
            }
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
