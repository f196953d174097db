import QtQuick
import QtTest
import Quenna
import QuennaTest

Item {
    id: root
    width: 1000
    height: 700

    Component {
        id: listComponent
        FilteredListScreen {
            anchors.fill: parent
            services: TestSupport.services
        }
    }

    TestCase {
        name: "FilteredListScreen"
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

        // The filter is named whole in its chip, with the ✕ beside it.
        function test_filterChipShowsTheWholeFilter_data() {
            return [
                { tag: "area", kind: "area", value: "日本" },
                { tag: "year", kind: "year", value: "2023" },
                { tag: "class", kind: "class", value: "动作冒险" },
            ]
        }
        function test_filterChipShowsTheWholeFilter(data) {
            const screen = createTemporaryObject(listComponent, root, {filterKind: data.kind, filterValue: data.value})
            const title = findByName(screen, "filterTitle")
            tryCompare(title, "text", screen.listState.title)
            waitForRendering(screen)
            verify(!title.truncated, title.text + " is cut to " + title.width)
            const clear = findByName(screen, "clearFilter")
            verify(clear.visible)
            compare(clear.Accessible.name, "清除筛选")
        }
    }
}
