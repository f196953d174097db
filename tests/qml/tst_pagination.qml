import QtQuick
import QtTest
import Quenna

Item {
    id: root
    width: 1200
    height: 300

    Component {
        id: barComponent
        StreamingPagination {
            width: root.width
        }
    }

    TestCase {
        name: "StreamingPagination"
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

        function test_busyDisablesEverythingButKeepsTheSelection() {
            const bar = createTemporaryObject(barComponent, root, {currentPage: 3, pageCount: 12, totalCount: 280, busy: true})
            tryVerify(() => findByName(bar, "pageChip3") !== null)
            verify(!findByName(bar, "previousPage").enabled)
            verify(!findByName(bar, "nextPage").enabled)
            for (let n = 1; n <= 10; ++n) {
                const chip = findByName(bar, "pageChip" + n)
                verify(chip !== null, "chip " + n)
                verify(!chip.enabled, "chip " + n + " disabled")
                compare(chip.selected, n === 3)
            }
            compare(findByName(bar, "paginationSummary").text, "3 / 12 · 共280条")
        }

        function test_chipsAreCentredOnTheArrows() {
            const bar = createTemporaryObject(barComponent, root, {currentPage: 2, pageCount: 5, totalCount: 90})
            tryVerify(() => findByName(bar, "pageChip5") !== null)
            const middleOf = item => item.mapToItem(bar, 0, item.height / 2).y
            const arrows = middleOf(findByName(bar, "previousPage"))
            compare(middleOf(findByName(bar, "nextPage")), arrows)
            for (let n = 1; n <= 5; ++n)
                compare(middleOf(findByName(bar, "pageChip" + n)), arrows, "chip " + n)
        }

        function test_summaryWithoutTotal() {
            const bar = createTemporaryObject(barComponent, root, {currentPage: 3, pageCount: 12, totalCount: -5})
            compare(findByName(bar, "paginationSummary").text, "3 / 12")
        }

        function test_noBarForOnePageOrNone() {
            for (const count of [0, 1]) {
                const bar = createTemporaryObject(barComponent, root, {currentPage: 1, pageCount: count, totalCount: 5})
                verify(!bar.visible)
                compare(bar.height, 0)
                compare(findByName(bar, "nextPage"), null)
            }
        }

        function test_controlsAskForPages() {
            const bar = createTemporaryObject(barComponent, root, {currentPage: 1, pageCount: 20, totalCount: 400})
            const spy = createTemporaryObject(signalSpyComponent, root, {target: bar, signalName: "pageSelected"})
            tryVerify(() => findByName(bar, "pageChip10") !== null)
            verify(findByName(bar, "pageChip11") === null)
            verify(!findByName(bar, "previousPage").enabled)
            mouseClick(findByName(bar, "nextPage"))
            mouseClick(findByName(bar, "pageChip7"))
            mouseClick(findByName(bar, "pageChip1")) // the current page does nothing
            compare(spy.count, 2)
            compare(spy.signalArguments[0][0], 2)
            compare(spy.signalArguments[1][0], 7)
        }

        function test_keyboardReachesTheChips() {
            const bar = createTemporaryObject(barComponent, root, {currentPage: 2, pageCount: 4})
            const spy = createTemporaryObject(signalSpyComponent, root, {target: bar, signalName: "pageSelected"})
            tryVerify(() => findByName(bar, "pageChip4") !== null)
            findByName(bar, "previousPage").forceActiveFocus()
            keyClick(Qt.Key_Tab) // chip 1
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Tab) // chip 2 is the current page and disabled: skipped
            keyClick(Qt.Key_Space)
            compare(spy.count, 2)
            compare(spy.signalArguments[0][0], 1)
            compare(spy.signalArguments[1][0], 3)
        }
    }

    Component {
        id: signalSpyComponent
        SignalSpy {}
    }
}
