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

    ListView {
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

        header: Column {
            x: 20
            width: list.contentSide // qmllint disable unqualified
            topPadding: 22
            bottomPadding: 14
            spacing: 6
            RowLayout {
                width: parent.width
                Label {
                    Layout.fillWidth: true
                    text: libraryPaneState.title // qmllint disable unqualified
                    font.pixelSize: 24
                    font.weight: Font.ExtraBold
                    elide: Text.ElideRight
                    color: Theme.onSurface
                }
                TextButton {
                    objectName: "clearLibrary"
                    text: "清空"
                    iconName: "cleaning_services"
                    enabled: libraryPaneState.canClear // qmllint disable unqualified
                    // A whole list is not deleted on one click: the pane asks first.
                    onClicked: clearConfirm.open() // qmllint disable unqualified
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

        footer: Item {
            width: list.width // qmllint disable unqualified
            height: libraryPaneState.count === 0 ? empty.implicitHeight + 80 : 70 // qmllint disable unqualified
            EmptyState {
                id: empty
                objectName: "libraryEmpty"
                anchors.centerIn: parent
                width: Math.min(420, parent.width - 40)
                visible: libraryPaneState.count === 0 // qmllint disable unqualified
                iconName: libraryPaneState.emptyIcon // qmllint disable unqualified
                text: libraryPaneState.emptyText // qmllint disable unqualified
                hint: libraryPaneState.emptyHint // qmllint disable unqualified
                actionText: libraryPaneState.emptyAction // qmllint disable unqualified
                actionIcon: "home"
                onActionTriggered: pane.homeRequested() // qmllint disable unqualified
            }
        }

        delegate: LocalVideoCard {
            required property int index
            required name
            required image
            required subtitle
            required progress
            x: 20
            width: list.contentSide // qmllint disable unqualified
            imageCache: pane.services.imageCache // qmllint disable unqualified
            actionIcon: libraryPaneState.actionIcon // qmllint disable unqualified
            actionToolTip: libraryPaneState.actionToolTip // qmllint disable unqualified
            onClicked: libraryPaneState.open(index) // qmllint disable unqualified
            onActionTriggered: libraryPaneState.remove(index) // qmllint disable unqualified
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
