pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quenna

// A panel of content that fits the window: from 700 wide a dialog with one "关闭" action and the
// content scrolling within 520 × 620; narrower, a bottom sheet that closes on a tap outside or a
// drag down. The sheet exists only while it is shown: a closed interactive drawer would still
// open from a drag at the window's bottom edge, and the overlay keeps every drawer in its drag list.
// The sheet's component is bound to this file so that it may use its ids: Qt 6.4 makes such a
// component through createObject, never through a Loader. The content handed in may be bound to
// the file that wrote it, so it too is made through createObject, by a ComponentHolder.
Item {
    id: panel

    property string title
    property Component content
    // The width the choice is made from; the window's by default.
    property real windowWidth: T.ApplicationWindow.window ? T.ApplicationWindow.window.width : 0
    readonly property bool asDialog: windowWidth >= 700
    readonly property bool opened: dialog.visible || (sheet !== null && sheet.visible)
    property T.Drawer sheet: null

    signal closed()

    function open() {
        if (asDialog) {
            dialog.open()
            return
        }
        if (sheet === null)
            sheet = sheetComponent.createObject(panel) as T.Drawer
        sheet.open()
    }
    function close() {
        dialog.close()
        if (sheet !== null)
            sheet.close()
    }
    // Qt 6.4's overlay keeps a drawer that is destroyed while parented to it in its list of drawers
    // and crashes on the next press; taken off the overlay first, it is forgotten there.
    function discard(drawer: T.Drawer) {
        drawer.parent = null
        drawer.destroy()
    }

    Component.onDestruction: {
        if (sheet !== null)
            discard(sheet)
    }

    DialogFrame {
        id: dialog
        objectName: "panelDialog"
        title: panel.title
        padding: 0
        topPadding: 8
        onClosed: panel.closed()

        contentItem: Flickable {
            id: dialogScroll
            implicitWidth: 520
            implicitHeight: Math.min(dialogContent.implicitHeight, 620,
                                     (dialog.parent ? dialog.parent.height : 800) - 200)
            contentWidth: width
            contentHeight: dialogContent.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: dialogScroll.contentHeight > dialogScroll.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
            ComponentHolder {
                id: dialogContent
                width: dialogScroll.width
                active: dialog.visible
                sourceComponent: panel.content
            }
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            rightPadding: 16
            bottomPadding: 16
            topPadding: 8
            TextButton {
                objectName: "panelCloseButton"
                text: "关闭"
                onClicked: dialog.close()
            }
        }
    }

    Component {
        id: sheetComponent
        T.Drawer {
            id: sheet
            objectName: "panelSheet"
            parent: T.Overlay.overlay
            edge: Qt.BottomEdge
            width: parent ? parent.width : 0
            height: Math.min(sheetColumn.implicitHeight, (parent ? parent.height : 800) * 0.85)
            modal: true
            interactive: true
            focus: true
            onClosed: {
                panel.sheet = null
                panel.discard(sheet)
                panel.closed()
            }

            T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, Theme.dark ? 0.6 : 0.32) }

            background: Rectangle {
                color: Theme.dialogBackground
                radius: 28
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 28
                    color: parent.color
                }
            }

            contentItem: Flickable {
                id: sheetScroll
                contentWidth: width
                contentHeight: sheetColumn.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: sheetColumn
                    width: sheetScroll.width
                    topPadding: 10
                    bottomPadding: 16
                    spacing: 8
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 32
                        height: 4
                        radius: 2
                        color: Theme.onSurfaceVariant
                        opacity: 0.4
                    }
                    Label {
                        visible: panel.title !== ""
                        x: 24
                        width: parent.width - 48
                        text: panel.title
                        font.pixelSize: 22
                        color: Theme.onSurface
                        elide: Text.ElideRight
                    }
                    ComponentHolder {
                        width: parent.width
                        active: sheet.visible
                        sourceComponent: panel.content
                    }
                }
            }
        }
    }
}
