pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtTest
import Quenna

Item {
    id: window
    width: 1000
    height: 700

    Column {
        id: column
        spacing: 8
        FilledButton { id: filled; objectName: "filled"; text: "确定"; property int presses: 0; onClicked: presses++ }
        IconButton { id: icon; objectName: "icon"; iconName: "refresh"; toolTip: "刷新"; property int presses: 0; onClicked: presses++ }
        ChoiceChip { id: chip; text: "全部"; selected: true }
        SearchField { id: search; width: 300; placeholderText: "搜索视频" }
        NavigationEntry {
            id: navEntry
            text: "历史"
            iconName: "history"
            property int presses: 0
            onClicked: presses++
        }
    }

    AdaptivePanel {
        id: panel
        title: "关于"
        content: Label { text: "面板内容"; height: 40 }
    }

    SignalSpy { id: submitted; target: search; signalName: "submitted" }

    // A component bound to this file, made by a ComponentHolder.
    property real holderRowHeight: 30
    property int holderItemsDestroyed: 0
    ComponentHolder {
        id: holder
        width: 200
        active: false
        sourceComponent: Rectangle {
            objectName: "made"
            implicitWidth: 50
            height: window.holderRowHeight
            Component.onDestruction: window.holderItemsDestroyed++
        }
    }

    TestCase {
        name: "Components"
        when: windowShown

        function test_accessibleNames() {
            compare(filled.Accessible.name, "确定")
            compare(icon.Accessible.name, "刷新")
            compare(chip.Accessible.name, "全部")
            verify(chip.Accessible.checked)
            compare(search.Accessible.name, "搜索视频")
        }

        function test_iconButtonBuildsItsToolTipWhenFirstHovered() {
            let tip = null
            for (let i = 0; i < icon.children.length; ++i)
                if (icon.children[i].popup !== undefined)
                    tip = icon.children[i]
            verify(tip !== null)
            compare(tip.popup, null)
            mouseMove(icon, icon.width / 2, icon.height / 2)
            tryVerify(() => tip.popup !== null)
            compare(tip.popup.text, "刷新")
            // It still waits for its delay, like every later opening.
            verify(!tip.popup.visible)
            tryVerify(() => tip.popup.visible, 3000)
            mouseMove(window, window.width - 5, window.height - 5)
            tryVerify(() => !tip.popup.visible)
        }

        function test_tabAndKeysActivate() {
            filled.forceActiveFocus()
            verify(filled.visualFocus || filled.activeFocus)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Space)
            compare(filled.presses, 2)
            keyClick(Qt.Key_Tab)
            verify(icon.activeFocus)
            keyClick(Qt.Key_Enter)
            compare(icon.presses, 1)
            keyClick(Qt.Key_Tab)
            verify(chip.activeFocus)
        }

        // Navigation entries are not button templates (those report every control as a push
        // button to screen readers), so the button behaviour is their own.
        function test_navigationEntryActsLikeAButtonWithItsOwnRole() {
            compare(navEntry.Accessible.role, Accessible.PageTab)
            compare(navEntry.Accessible.name, "历史")
            navEntry.presses = 0
            mouseMove(navEntry, navEntry.width / 2, navEntry.height / 2)
            tryVerify(() => navEntry.hovered)
            mouseClick(navEntry)
            compare(navEntry.presses, 1)
            verify(!navEntry.activeFocus)

            search.forceActiveFocus()
            for (let i = 0; i < 4 && !navEntry.activeFocus; ++i)
                keyClick(Qt.Key_Tab)
            verify(navEntry.visualFocus)
            keyPress(Qt.Key_Space)
            verify(navEntry.pressed)
            compare(navEntry.presses, 1)
            keyRelease(Qt.Key_Space)
            verify(!navEntry.pressed)
            compare(navEntry.presses, 2)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Enter)
            compare(navEntry.presses, 4)
            navEntry.enabled = false
            mouseClick(navEntry)
            compare(navEntry.presses, 4)
            navEntry.enabled = true
        }

        function test_searchFieldSubmitsAndClears() {
            search.forceActiveFocus()
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_B)
            keyClick(Qt.Key_Return)
            compare(submitted.count, 1)
            compare(submitted.signalArguments[0][0], "ab")
            search.clear()
            compare(search.text, "")
        }

        function test_panelIsADialogFrom700() {
            panel.windowWidth = 699
            verify(!panel.asDialog)
            panel.windowWidth = 700
            verify(panel.asDialog)
            panel.open()
            tryVerify(() => panel.opened)
            let close = null
            const walk = item => {
                if (item.objectName === "panelCloseButton")
                    close = item
                for (let i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(Overlay.overlay)
            verify(close !== null)
            mouseClick(close)
            tryVerify(() => !panel.opened)
        }

        // Narrower than 700 the panel is a bottom sheet with its title and content, gone once
        // closed.
        function test_panelIsASheetBelow700() {
            panel.windowWidth = 699
            panel.open()
            tryVerify(() => panel.opened)
            verify(panel.sheet !== null)
            compare(panel.sheet.objectName, "panelSheet")
            const texts = []
            const walk = item => {
                if (item.text !== undefined && item.visible)
                    texts.push(item.text)
                for (let i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(panel.sheet.contentItem)
            verify(texts.indexOf("关于") >= 0, texts)
            verify(texts.indexOf("面板内容") >= 0, texts)
            panel.close()
            tryVerify(() => !panel.opened)
            compare(panel.sheet, null)
        }

        // The holder makes a component that sees this file's ids (a Loader cannot), gives it its
        // width and takes its height, and destroys it while inactive.
        function test_componentHolderMakesABoundComponentSizedLikeALoaderItem() {
            compare(holder.item, null)
            compare(holder.implicitHeight, 0)
            holder.active = true
            verify(holder.item !== null)
            compare(holder.item.objectName, "made")
            compare(holder.item.parent, holder)
            compare(holder.item.width, 200)
            compare(holder.implicitWidth, 50)
            compare(holder.height, 30)
            holder.width = 260
            compare(holder.item.width, 260)
            window.holderRowHeight = 45
            compare(holder.height, 45)
            holder.active = false
            compare(holder.item, null)
            compare(holder.height, 0)
            tryCompare(window, "holderItemsDestroyed", 1)
        }
    }
}
