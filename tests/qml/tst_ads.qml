import QtQuick
import QtTest
import Quenna
import QuennaTest

Item {
    id: root
    width: 1200
    height: 800

    Component {
        id: pairComponent
        AdBannerPair {
            service: TestSupport.services.ads
            placement: "client://home/banner"
        }
    }
    Component {
        id: textListComponent
        AdTextList {
            width: 400
            service: TestSupport.services.ads
        }
    }
    Component {
        id: overlayComponent
        AdPlayerOverlay {
            width: 1000
            height: 600
            service: TestSupport.services.ads
            placement: "client://detail/pause-ad"
        }
    }
    Component {
        id: signalSpyComponent
        SignalSpy {}
    }

    TestCase {
        name: "AdViews"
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

        function test_pairUsesOnlyAdsWithPictures() {
            const items = [TestSupport.adItem("一", "https://a.example/1", false),
                           TestSupport.adItem("二", "https://a.example/2", false),
                           TestSupport.adItem("三", "https://a.example/3", true)]
            const pair = createTemporaryObject(pairComponent, root, {width: 900, items: items})
            compare(pair.shown.length, 1)
            const first = findByName(pair, "banner1")
            verify(first !== null)
            compare(first.placement, "client://home/banner/1")
            compare(first.item.title, "三")
            verify(findByName(pair, "banner2") === null)
            verify(pair.height > 0)
        }

        function test_pairStacksBelow700() {
            const items = [TestSupport.adItem("一", "https://a.example/1", true),
                           TestSupport.adItem("二", "https://a.example/2", true)]
            const narrow = createTemporaryObject(pairComponent, root, {width: 699, items: items})
            const a = findByName(narrow, "banner1")
            const b = findByName(narrow, "banner2")
            compare(a.width, 699)
            compare(b.x, 0)
            verify(b.y >= a.height + 10)
            const wide = createTemporaryObject(pairComponent, root, {width: 700, items: items})
            const c = findByName(wide, "banner1")
            const d = findByName(wide, "banner2")
            compare(c.width, (700 - 12) / 2)
            compare(d.y, 0)
            compare(d.x, c.width + 12)
        }

        // While banners are on their way, the pair keeps the room of two 1200 × 160 banners.
        function test_reservedRoom_data() {
            return [
                {tag: "stacked", width: 699, height: 2 * 699 * 160 / 1200 + 10},
                {tag: "side by side", width: 700, height: (700 - 12) / 2 * 160 / 1200},
                {tag: "wide", width: 1568, height: (1568 - 12) / 2 * 160 / 1200},
            ]
        }
        function test_reservedRoom(data) {
            const pair = createTemporaryObject(pairComponent, root, {width: data.width, reserved: true})
            verify(pair.visible)
            compare(pair.height, data.height)
            verify(findByName(pair, "banner1") === null)
            // Banners that arrive take the room; a reservation no longer needed gives it back.
            pair.items = [TestSupport.adItem("一", "https://a.example/1", true)]
            tryCompare(pair, "height", findByName(pair, "banner1").height)
            pair.items = []
            pair.reserved = false
            verify(!pair.visible)
            compare(pair.height, 0)
        }

        function test_nothingWithoutPictures() {
            const pair = createTemporaryObject(pairComponent, root, {width: 900, items: [TestSupport.adItem("一", "https://a.example/1", false)]})
            verify(!pair.visible)
            compare(pair.height, 0)
            const broken = createTemporaryObject(pairComponent, root, {width: 900, items: [TestSupport.adItem("坏", "https://a.example/b", true, true)]})
            compare(findByName(broken, "banner1").height, 0)
            verify(!findByName(broken, "banner1").visible)
        }

        function test_textAdWithoutTitleShowsItsAddress() {
            const list = createTemporaryObject(textListComponent, root, {ads: TestSupport.adList([TestSupport.adItem("", "https://promo.example/x", false)])})
            verify(list.visible)
            let found = false
            const walk = item => {
                if (item.text === "https://promo.example/x")
                    found = true
                for (let i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(list)
            verify(found)
        }

        function test_overlayCloseDoesNotOpenTheAd() {
            const overlay = createTemporaryObject(overlayComponent, root, {item: TestSupport.adItem("暂停", "https://pause.example/", true), closable: true})
            const closeSpy = createTemporaryObject(signalSpyComponent, root, {target: overlay, signalName: "closeRequested"})
            const trackSpy = createTemporaryObject(signalSpyComponent, root, {target: TestSupport.services.ads, signalName: "clickTracked"})
            const ad = findByName(overlay, "overlayAd")
            const close = findByName(overlay, "overlayClose")
            tryVerify(() => ad.visible && close.visible)
            // The box of a 1000 × 600 space is at most 420 × 420; the 640 × 160 picture fits its width.
            compare(ad.width, 420)
            compare(findByName(overlay, "overlayLabel").x + findByName(overlay, "overlayLabel").width, 420)
            mouseClick(close)
            compare(closeSpy.count, 1)
            compare(TestSupport.openedUrls.length, 0)

            mouseClick(ad, 20, 20)
            tryCompare(TestSupport, "openedUrls", ["https://pause.example/"])
            // Reports end in the order they start: once the ad's own report is in, one that the
            // close button had started would be in too. Exactly one was made.
            tryVerify(() => trackSpy.count > 0, 10000, "the ad click was not reported")
            compare(trackSpy.count, 1)
        }

        // The picture's box follows the player's space within 180..420 × 160..420; the picture
        // fits inside it whole, above its label, and is never enlarged.
        function test_overlayPictureFitsItsBox_data() {
            return [
                {tag: "large space", width: 1000, height: 600, picture: Qt.size(1280, 720),
                 box: Qt.size(420, 420), shown: Qt.size(420, 236.25)},
                {tag: "small space", width: 300, height: 200, picture: Qt.size(300, 900),
                 box: Qt.size(180, 160), shown: Qt.size(160 / 3, 160)},
                {tag: "between the bounds", width: 500, height: 400, picture: Qt.size(1400, 700),
                 box: Qt.size(280, 288), shown: Qt.size(280, 140)},
                {tag: "small picture", width: 1000, height: 600, picture: Qt.size(200, 100),
                 box: Qt.size(420, 420), shown: Qt.size(200, 100)},
            ]
        }
        function test_overlayPictureFitsItsBox(data) {
            const overlay = createTemporaryObject(overlayComponent, root, {width: data.width, height: data.height,
                                                  item: TestSupport.adItem("暂停", "https://pause.example/", true, false, data.picture)})
            tryVerify(() => overlay.showable)
            fuzzyCompare(overlay.box.width, data.box.width, 1e-9)
            fuzzyCompare(overlay.box.height, data.box.height, 1e-9)
            fuzzyCompare(overlay.pictureSize.width, data.shown.width, 1e-9)
            fuzzyCompare(overlay.pictureSize.height, data.shown.height, 1e-9)
        }

        // The picture and the label hanging below it stay inside the space the player gives, even
        // a short one, centred together.
        function test_overlayLabelStaysInside_data() {
            return [
                {tag: "tall", width: 1000, height: 600},
                {tag: "short", width: 640, height: 180},
                {tag: "very short", width: 640, height: 120},
            ]
        }
        function test_overlayLabelStaysInside(data) {
            const overlay = createTemporaryObject(overlayComponent, root, {width: data.width, height: data.height,
                                                  item: TestSupport.adItem("暂停", "https://pause.example/", true)})
            const ad = findByName(overlay, "overlayAd")
            const label = findByName(overlay, "overlayLabel")
            tryVerify(() => ad.visible)
            const bottom = ad.y + label.y + label.height
            verify(ad.y >= 0, "the picture starts at " + ad.y)
            verify(bottom <= data.height, "the label ends at " + bottom + " of " + data.height)
            fuzzyCompare(ad.y, data.height - bottom, 0.5)
        }

        function test_undecodableOverlayReportsUnavailable() {
            const overlay = createTemporaryObject(overlayComponent, root, {item: TestSupport.adItem("坏", "https://b.example/", true, true)})
            const spy = createTemporaryObject(signalSpyComponent, root, {target: overlay, signalName: "unavailable"})
            tryCompare(spy, "count", 1)
            verify(!overlay.visible)
        }
    }
}
