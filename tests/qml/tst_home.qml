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
        id: homeComponent
        StackView {
            property alias home: screen
            initialItem: HomeScreen {
                id: screen
                services: TestSupport.services
            }
        }
    }

    TestCase {
        name: "HomeScreen"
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

        function makeHome(width, height) {
            const stack = createTemporaryObject(homeComponent, root, { width: width, height: height })
            verify(stack)
            // Without directories the start-up ends at once with the service banner.
            tryCompare(stack.home.homeState.catalog, "loading", false, 10000)
            return stack
        }

        function test_railFromNineHundredPixels() {
            const narrow = makeHome(899, 700)
            verify(!findByName(narrow.home, "navigationRail").visible)
            verify(findByName(narrow.home, "navigationBar").visible)
            const wide = makeHome(900, 700)
            verify(findByName(wide.home, "navigationRail").visible)
            verify(!findByName(wide.home, "navigationBar").visible)
        }

        function test_narrowBarHighlightsHomeOnHistory() {
            const stack = makeHome(800, 700)
            stack.home.homeState.globalNavigate(4)
            compare(stack.home.homeState.shell.destination, 4)
            compare(findByName(stack.home, "navigationBar").currentIndex, 0)
            stack.home.homeState.shell.selectNarrowDestination(1)
            compare(findByName(stack.home, "navigationBar").currentIndex, 1)
        }

        function test_searchFieldWidensOnFocusInWideWindows_data() {
            return [
                { tag: "759", width: 759, expanded: 190 },
                { tag: "760", width: 760, expanded: 440 },
            ]
        }
        function test_searchFieldWidensOnFocusInWideWindows(data) {
            const stack = makeHome(data.width, 700)
            const field = findByName(stack.home, "homeSearchField")
            compare(field.width, 190)
            mouseClick(field)
            verify(field.activeFocus)
            tryCompare(field, "width", data.expanded, 2000)
            field.focus = false
            tryCompare(field, "width", 190, 2000)
        }

        // An empty pane says what it holds, how to fill it, and leads to the index page.
        function test_emptyLibraryPane_data() {
            return [
                { tag: "favorites", destination: 3, text: "暂无收藏", icon: "favorite_border" },
                { tag: "history", destination: 4, text: "暂无播放历史", icon: "history" },
            ]
        }
        function test_emptyLibraryPane(data) {
            const stack = makeHome(1000, 700)
            stack.home.homeState.shell.selectWideDestination(data.destination)
            let clear = null
            tryVerify(() => {
                clear = findByName(stack.home, "clearLibrary")
                return clear !== null && clear.visible
            }, 5000)
            verify(!clear.enabled)
            const list = findByName(stack.home, "libraryList")
            tryVerify(() => list.footerItem && findByName(list.footerItem, "libraryEmpty") !== null, 5000)
            const empty = findByName(list.footerItem, "libraryEmpty")
            verify(empty.visible)
            compare(empty.text, data.text)
            compare(empty.iconName, data.icon)
            verify(empty.hint !== "")
            const action = findByName(empty, "emptyAction")
            verify(action.visible)
            compare(action.Accessible.name, "去首页看看")
            mouseClick(action)
            compare(stack.home.homeState.shell.destination, 0)
        }

        // The settings page is compiled and built on its first visit, not with the home screen.
        function test_settingsPageIsBuiltOnItsFirstVisit() {
            const stack = makeHome(1000, 700)
            compare(findByName(stack.home, "settingsTiles"), null)
            stack.home.homeState.shell.selectWideDestination(5)
            tryVerify(() => findByName(stack.home, "settingsTiles") !== null, 5000)
        }

        function test_serviceBannerWithoutDirectories() {
            const stack = makeHome(1000, 700)
            verify(stack.home.homeState.catalog.hasError)
            const banner = findByName(stack.home, "serviceBannerText")
            verify(banner.visible)
            compare(banner.text, "服务暂不可用。请刷新；持续失败请到 设置 → 恢复服务。")
        }

        function test_noSourceAndNoCategoryBeforeTheFirstTable() {
            const stack = makeHome(1000, 700)
            const source = findByName(findByName(stack.home, "sourceSelector"), "comboText")
            compare(source.text, "未选择")
            verify(!source.font.bold)
            compare(findByName(stack.home, "activeCategory"), null)
            compare(findByName(stack.home, "nextPage"), null)
        }
    }
}
