pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenna

// DetailScreen: one title's player, information, episodes and related titles. All rules live in
// DetailScreenState and its parts (playback, ads, actions, episodes); this file only lays them out.
//
// How to open it: push a Component of it on the root StackView with
//   services        (required) the AppServices handle
//   summary         (required) the title as the opening list shows it: its source and id, and
//                   whatever else the list knows of it (shown while the detail loads)
//   initialEpisode  index of the episode to start with (clamped to the list)
//   returnsFilter   true when opened from a filtered list
// Signals for the opener:
//   navigate(int index)  switch the home screen to a destination: 0 首页, 1 分类, 2 搜索, 3 收藏,
//                        4 历史, 5 设置 (the opener pops back to the home screen first)
//   filterRequested(string kind, string value)  a filter link ("area", "class" or "year"); when
//                        returnsFilter the screen pops itself so that the list below applies it,
//                        otherwise the opener replaces it with a filtered list for that filter
//   relatedRequested(videoSummary summary)  a related title: replace this screen with a
//                        DetailScreen for it, episode 0, same returnsFilter
// The screen releases its engine and temporary playlists when it is destroyed (popped or replaced).
FocusScope {
    id: screen
    objectName: "detailScreen"

    required property AppServices services
    required property videoSummary summary
    property int initialEpisode: 0
    property bool returnsFilter: false
    // The picture alone fills the window: everything else of the page steps aside, keeping its
    // layout and scroll position for the return.
    readonly property bool fullscreen: page.full
    readonly property alias state: detail

    signal navigate(int index)
    signal filterRequested(string kind, string value)
    signal relatedRequested(videoSummary summary)

    readonly property DetailArrangement arrangement: DetailArrangement {
        width: screen.width
        height: screen.height
    }

    Connections {
        target: detail.actions
        function onReportAnswered(text) { snackBar.show(text, 4000) }
        function onFilterRequested(kind, value) {
            screen.filterRequested(kind, value)
            // Back to the list below, which switches to the filter; otherwise the opener puts a
            // list for it in this screen's place.
            if (screen.returnsFilter && screen.StackView.view)
                screen.StackView.view.pop()
        }
    }

    Component.onDestruction: detail.dispose()

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        NavigationRail {
            objectName: "detailRail"
            visible: screen.arrangement.rail && !screen.fullscreen
            Layout.fillHeight: true
            currentIndex: 0
            model: ListModel {
                ListElement { iconName: "home"; label: "首页"; destination: 0 }
                ListElement { iconName: "category"; label: "分类"; destination: 1 }
                ListElement { iconName: "search"; label: "搜索"; destination: 2 }
                ListElement { iconName: "favorite"; label: "收藏"; destination: 3 }
                ListElement { iconName: "history"; label: "历史"; destination: 4 }
                ListElement { iconName: "settings"; label: "设置"; destination: 5 }
            }
            onActivated: index => screen.navigate(index)
        }
        Rectangle {
            visible: screen.arrangement.rail && !screen.fullscreen
            Layout.fillHeight: true
            width: 1
            color: Theme.outlineVariant
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            // Title bar.
            RowLayout {
                visible: screen.arrangement.titleBar && !screen.fullscreen
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                spacing: 4
                IconButton {
                    objectName: "detailBack"
                    Layout.leftMargin: 8
                    iconName: "arrow_back"
                    toolTip: "返回"
                    shortcut: "back"
                    onClicked: if (screen.StackView.view) screen.StackView.view.pop()
                }
                Label {
                    Layout.fillWidth: true
                    text: detail.videoName
                    elide: Text.ElideRight
                    font.pixelSize: 20
                    color: Theme.onSurface
                }
            }

            // The detail request failed: its message and "重试" in place of the page.
            Item {
                visible: !detail.detailLoaded && detail.playback.failureShown
                Layout.fillWidth: true
                Layout.fillHeight: true
                Column {
                    anchors.centerIn: parent
                    spacing: 16
                    Label {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: detail.playback.failureMessage
                        color: Theme.onSurface
                        font.pixelSize: 16
                    }
                    M3Button {
                        objectName: "detailRetry"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "重试"
                        onClicked: detail.load()
                    }
                }
            }
            DetailPage {
                id: page
                visible: !(!detail.detailLoaded && detail.playback.failureShown)
                Layout.fillWidth: true
                Layout.fillHeight: true
                detail: detail
                services: screen.services
                arrangement: screen.arrangement
                onRelatedRequested: video => screen.relatedRequested(video)
                onReportRequested: reportDialog.open()
            }

            NavigationBar {
                objectName: "detailBottomBar"
                visible: screen.arrangement.bottomBar && !screen.fullscreen
                Layout.fillWidth: true
                currentIndex: 0
                model: ListModel {
                    ListElement { iconName: "home"; label: "首页" }
                    ListElement { iconName: "category"; label: "分类" }
                    ListElement { iconName: "favorite"; label: "收藏" }
                    ListElement { iconName: "settings"; label: "设置" }
                }
                onActivated: index => screen.navigate(detail.narrowDestination(index))
            }
        }
    }

    // "报错": one reason of five, then the report is sent.
    DialogFrame {
        id: reportDialog
        objectName: "reportDialog"
        title: "报告错误"
        preferredWidth: 420
        property int reason: 0
        onAboutToShow: reason = 0
        contentItem: Column {
            spacing: 0
            Repeater {
                model: detail.actions.reportReasons()
                RadioButton {
                    required property string modelData
                    required property int index
                    width: parent.width
                    text: modelData
                    checked: index === reportDialog.reason
                    onClicked: reportDialog.reason = index
                }
            }
        }
        footer: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            TextButton {
                objectName: "reportCancel"
                text: "取消"
                onClicked: reportDialog.close()
            }
            TextButton {
                objectName: "reportSubmit"
                Layout.rightMargin: 16
                text: "提交"
                onClicked: {
                    reportDialog.close()
                    detail.actions.submitReport(detail.actions.reportReasons()[reportDialog.reason])
                }
            }
        }
    }

    SnackBar { id: snackBar }

    // Declared last on purpose: the engine completes a component's objects in the reverse order
    // of their creation, so the state's start (the detail request, the player's engine) comes
    // before the page's lists and loaders build their contents, not after.
    DetailScreenState {
        id: detail
        services: screen.services
        summary: screen.summary
        initialEpisode: screen.initialEpisode
        returnsFilter: screen.returnsFilter
    }
}
