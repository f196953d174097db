import QtQuick
import QtQuick.Controls
import QtTest
import Quenna
import QuennaTest

Item {
    id: root
    width: 1200
    height: 800

    Component {
        id: settingsComponent
        Item {
            property alias homeState: homeState
            property alias page: destination
            HomeScreenState {
                id: homeState
                services: TestSupport.services
            }
            SettingsDestination {
                id: destination
                anchors.fill: parent
                services: TestSupport.services
                home: homeState
            }
        }
    }

    TestCase {
        name: "SettingsDestination"
        when: windowShown

        function findByName(item, name) {
            if (item.objectName === name)
                return item
            const children = item.children !== undefined ? item.children : []
            for (let i = 0; i < children.length; ++i) {
                const found = findByName(children[i], name)
                if (found)
                    return found
            }
            if (item.contentItem && item.contentItem !== item) {
                const inContent = findByName(item.contentItem, name)
                if (inContent)
                    return inContent
            }
            return null
        }

        function makeSettings(width) {
            const holder = createTemporaryObject(settingsComponent, root, { width: width, height: 700 })
            verify(holder)
            // Without directories the start-up ends at once.
            tryCompare(holder.homeState.catalog, "loading", false, 10000)
            waitForItemPolished(findByName(holder.page, "settingsTiles"))
            waitForRendering(holder.page)
            return holder
        }

        // The page less its 20-pixel sides is the width the layout is chosen from; the content
        // sits in the middle of the page.
        function test_tileGridFollowsTheWidth_data() {
            return [
                { tag: "759", width: 799, columns: 2, content: 759, ratio: 1.25 },
                { tag: "760", width: 800, columns: 3, content: 380, ratio: 1.55 },
                { tag: "1160", width: 1200, columns: 3, content: 580, ratio: 1.55 },
                { tag: "1880", width: 1920, columns: 3, content: 940, ratio: 1.55 },
            ]
        }
        function test_tileGridFollowsTheWidth(data) {
            const holder = makeSettings(data.width)
            const tiles = findByName(holder.page, "settingsTiles")
            compare(tiles.columns, data.columns)
            compare(tiles.width, data.content)
            const first = findByName(holder.page, "settingsTile0")
            const next = findByName(holder.page, "settingsTile" + data.columns)
            fuzzyCompare(first.width / first.height, data.ratio, 0.001)
            compare(next.x, first.x) // the tile after a full row starts the next one
            verify(next.y > first.y)
            const left = tiles.mapToItem(holder.page, 0, 0).x
            fuzzyCompare(left + tiles.width / 2, data.width / 2, 0.5)
        }

        function test_tilesWithoutConfigurationAreDisabled() {
            const holder = makeSettings(1000)
            const labels = []
            for (let i = 0; i < 9; ++i) {
                const tile = findByName(holder.page, "settingsTile" + i)
                labels.push(tile.text)
                compare(tile.Accessible.name, tile.text)
                compare(tile.enabled, i !== 2 && i !== 3, tile.text)
            }
            compare(labels, ["恢复服务", "查找可用服务", "技术支持", "发布页", "清理缓存", "外观设置",
                             "客户端更新", "关于应用", "更多"])
        }

        function test_theAppearanceInForceIsAppliedAgainAndClosesThePanel() {
            const holder = makeSettings(1000)
            const app = TestSupport.services.app
            const mode = app.themeMode
            const panel = findByName(holder.page, "appearancePanel")
            // The test window is not an application window, so the panel is told its width.
            panel.windowWidth = 1000
            mouseClick(findByName(holder.page, "settingsTile5"))
            tryVerify(() => panel.opened)
            let row = null
            tryVerify(() => {
                row = findByName(Overlay.overlay, "appearance" + holder.homeState.settings.appearanceIndex(mode))
                return row !== null
            })
            compare(row.Accessible.role, Accessible.RadioButton)
            verify(row.Accessible.checked)
            compare(row.trailingIconName, "check_circle")
            // Another mode stored behind the app's back: only applying the mode again stores it.
            const key = "streaming.theme.mode"
            TestSupport.storeText(key, mode === "dark" ? "light" : "dark")
            mouseClick(row)
            tryVerify(() => !panel.opened)
            compare(app.themeMode, mode)
            tryVerify(() => TestSupport.storedText(key) === mode, 5000, "the mode in force was not stored again")
        }

        function test_keyboardReachesAndOpensTiles() {
            const holder = makeSettings(1000)
            const first = findByName(holder.page, "settingsTile0")
            first.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(findByName(holder.page, "settingsTile1").activeFocus)
            const appearance = findByName(holder.page, "settingsTile5")
            appearance.forceActiveFocus()
            keyClick(Qt.Key_Return)
            const panel = findByName(holder.page, "appearancePanel")
            tryVerify(() => panel.opened)
            panel.close()
            tryVerify(() => !panel.opened)
        }

        function test_updatePanelWithoutAttention() {
            const holder = makeSettings(1000)
            verify(!holder.homeState.startup.attention)
            mouseClick(findByName(holder.page, "settingsTile6"))
            const panel = findByName(holder.page, "updatePanel")
            tryVerify(() => panel.opened)
            let heading = null
            tryVerify(() => (heading = findByName(Overlay.overlay, "updateHeading")) !== null)
            compare(heading.text, "检查客户端下载")
            compare(findByName(Overlay.overlay, "updateText").text, "可前往下载页查看最新版本。")
            compare(findByName(Overlay.overlay, "downloadPage0").text, "打开下载页")
            panel.close()
            tryVerify(() => !panel.opened)
        }
    }
}
