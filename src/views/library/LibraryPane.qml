pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenna

// The favorites or the history of the selected source: a heading with "清空", the hint, and one
// card per entry, newest first. The pane loads itself; a new pane is made when the source changes.
Item {
    id: pane

    required property AppServices services
    property alias kind: libraryPaneState.kind
    property string sourceId

    signal openRequested(videoSummary video, int episode)
    // The empty pane's way out: the index page, where titles are found.
    signal homeRequested()

    LibraryPaneState {
        id: libraryPaneState
        services: pane.services
        sourceId: pane.sourceId
        onOpenRequested: (video, episode) => pane.openRequested(video, episode)
    }

    ProgressRing {
        anchors.centerIn: parent
        visible: libraryPaneState.loading
        running: visible
    }

    FramedListView {
        id: list
        objectName: "libraryList"
        anchors.fill: parent
        visible: !libraryPaneState.loading
        model: libraryPaneState
        spacing: 10
        clip: true
        cacheBuffer: 900
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        readonly property real contentSide: Math.max(0, width - 40)

        headerContent: Column {
            x: 20
            width: list.contentSide
            topPadding: 22
            bottomPadding: 14
            spacing: 6
            RowLayout {
                width: parent.width
                Label {
                    Layout.fillWidth: true
                    text: libraryPaneState.title
                    font.pixelSize: 24
                    font.weight: Font.ExtraBold
                    elide: Text.ElideRight
                    color: Theme.onSurface
                }
                TextButton {
                    objectName: "clearLibrary"
                    text: "清空"
                    iconName: "cleaning_services"
                    enabled: libraryPaneState.canClear
                    // A whole list is not deleted on one click: the pane asks first.
                    onClicked: clearConfirm.open()
                }
            }
            Label {
                width: parent.width
                text: "当前数据源本地保存，最多 20 条"
                font.pixelSize: 13
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
        }

        footerContent: Item {
            width: list.width
            height: libraryPaneState.count === 0 ? empty.implicitHeight + 80 : 70
            EmptyState {
                id: empty
                objectName: "libraryEmpty"
                anchors.centerIn: parent
                width: Math.min(420, parent.width - 40)
                visible: libraryPaneState.count === 0
                iconName: libraryPaneState.emptyIcon
                text: libraryPaneState.emptyText
                hint: libraryPaneState.emptyHint
                actionText: libraryPaneState.emptyAction
                actionIcon: "home"
                onActionTriggered: pane.homeRequested()
            }
        }

        delegate: LocalVideoCard {
            required property int index
            required name
            required image
            required subtitle
            required progress
            x: 20
            width: list.contentSide
            imageCache: pane.services.imageCache
            actionIcon: libraryPaneState.actionIcon
            actionToolTip: libraryPaneState.actionToolTip
            onClicked: libraryPaneState.open(index)
            onActionTriggered: libraryPaneState.remove(index)
        }
    }

    ConfirmDialog {
        id: clearConfirm
        objectName: "clearConfirm"
        title: libraryPaneState.clearQuestion
        message: libraryPaneState.clearExplanation
        confirmText: "清空"
        onConfirmed: libraryPaneState.clear()
    }
}
