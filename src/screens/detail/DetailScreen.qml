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
    property bool fullscreen: false
    readonly property alias state: detail

    signal navigate(int index)
    signal filterRequested(string kind, string value)
    signal relatedRequested(videoSummary summary)
    // Gives the keyboard back to the player (after an episode was chosen with a click).
    signal playerFocusRequested()

    readonly property DetailArrangement arrangement: DetailArrangement {
        width: screen.width
        height: screen.height
    }

    DetailScreenState {
        id: detail
        services: screen.services
        summary: screen.summary
        initialEpisode: screen.initialEpisode
        returnsFilter: screen.returnsFilter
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

            Loader {
                id: body
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: !detail.detailLoaded && detail.playback.failureShown ? loadFailure : content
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
                onActivated: index => screen.navigate(detail.narrowDestination(index)) // qmllint disable unqualified
            }
        }
    }

    // The detail request failed: its message and "重试".
    Component {
        id: loadFailure
        Item {
            Column {
                anchors.centerIn: parent
                spacing: 16
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: detail.playback.failureMessage // qmllint disable unqualified
                    color: Theme.onSurface
                    font.pixelSize: 16
                }
                M3Button {
                    objectName: "detailRetry"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "重试"
                    onClicked: detail.load() // qmllint disable unqualified
                }
            }
        }
    }

    // Loaded (or loading) content in one vertical scroll view.
    Component {
        id: content
        Flickable {
            id: scroller
            clip: true
            contentWidth: width
            contentHeight: full ? height : arranged.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            interactive: !full
            ScrollBar.vertical: ScrollBar { visible: !scroller.full }
            // An episode chosen far down the page plays in view: the page goes back to its top.
            Connections {
                target: screen // qmllint disable unqualified
                function onPlayerFocusRequested() {
                    if (!scroller.phone)
                        scroller.contentY = 0
                }
            }
            // Full screen shows the page from its top; leaving it returns to where the page was.
            property real pageY: 0
            onFullChanged: {
                if (full) {
                    pageY = contentY
                    contentY = 0
                } else {
                    contentY = pageY
                }
            }
            readonly property bool full: screen.fullscreen // qmllint disable unqualified

            readonly property bool phone: screen.arrangement.landscapePhone // qmllint disable unqualified
            readonly property bool block: screen.arrangement.block // qmllint disable unqualified
            readonly property real blockWidth: Math.min(width - 32, 1600)
            readonly property real sideWidth: blockWidth >= 1250 ? 300 : 260
            // Small windows give the player and the title the room: the ad column goes below the
            // title when it would leave the player under 700 wide, the player leaves the title row
            // in view, and the banner follows the title unless the window is tall.
            readonly property bool sideBeside: blockWidth - sideWidth - 16 >= 700
            readonly property real playerHeightCap: Math.max(240, height - 150)
            readonly property bool bannerAboveTitle: height >= 1000

            Item {
                id: arranged
                width: scroller.width
                implicitHeight: scroller.phone || scroller.full ? scroller.height
                              : scroller.block ? blockRow.implicitHeight + 32
                              : narrowColumn.implicitHeight

                // Landscape phone: the player beside a scrolling column.
                Row {
                    visible: scroller.phone
                    anchors.fill: parent
                    Loader {
                        width: scroller.full ? scroller.width : screen.arrangement.playerWidth // qmllint disable unqualified
                        height: scroller.height
                        active: scroller.phone
                        sourceComponent: playerSurface // qmllint disable unqualified
                    }
                    Flickable {
                        visible: !scroller.full
                        width: parent.width - screen.arrangement.playerWidth // qmllint disable unqualified
                        height: scroller.height
                        clip: true
                        contentHeight: phoneColumn.implicitHeight + 24
                        ColumnLayout {
                            id: phoneColumn
                            x: 12
                            y: 12
                            width: parent.width - 24
                            spacing: 12
                            Loader { Layout.fillWidth: true; active: scroller.phone && detail.detailLoaded; sourceComponent: banner } // qmllint disable unqualified
                            Loader { Layout.fillWidth: true; active: scroller.phone; sourceComponent: info; property bool compact: true } // qmllint disable unqualified
                            Loader { Layout.fillWidth: true; active: scroller.phone && detail.detailLoaded; sourceComponent: likes } // qmllint disable unqualified
                            Loader { Layout.fillWidth: true; active: scroller.phone && detail.detailLoaded; sourceComponent: sideAds } // qmllint disable unqualified
                        }
                    }
                }

                // At least 768 wide: a centred block with the side column. Both columns get fixed
                // widths (no row layout): their heights follow their widths, which a row layout
                // would have to settle in a loop.
                Item {
                    id: blockRow
                    visible: scroller.block
                    x: scroller.full ? 0 : (scroller.width - scroller.blockWidth) / 2
                    y: scroller.full ? 0 : 16
                    width: scroller.full ? scroller.width : scroller.blockWidth
                    readonly property real columnsHeight: Math.max(blockColumn.implicitHeight,
                                                                   sideColumn.visible ? sideColumn.implicitHeight : 0)
                    implicitHeight: columnsHeight + (blockRelated.visible && blockRelated.implicitHeight > 0 ? 16 + blockRelated.implicitHeight : 0)
                    ColumnLayout {
                        id: blockColumn
                        width: sideColumn.visible ? blockRow.width - scroller.sideWidth - 16 : blockRow.width
                        spacing: 12
                        Loader {
                            id: blockPlayer
                            objectName: "blockPlayer"
                            Layout.fillWidth: true
                            Layout.preferredHeight: scroller.full ? scroller.height : Math.min(width * 9 / 16, scroller.playerHeightCap)
                            active: scroller.block
                            sourceComponent: playerSurface // qmllint disable unqualified
                        }
                        Loader { Layout.fillWidth: true; visible: !scroller.full; active: scroller.block && scroller.bannerAboveTitle; sourceComponent: banner } // qmllint disable unqualified
                        Loader { Layout.fillWidth: true; visible: !scroller.full; active: scroller.block; sourceComponent: info; property bool compact: false } // qmllint disable unqualified
                        Loader { Layout.fillWidth: true; visible: !scroller.full; active: scroller.block && !scroller.bannerAboveTitle && detail.detailLoaded; sourceComponent: banner } // qmllint disable unqualified
                        Loader { Layout.fillWidth: true; visible: !scroller.full; active: scroller.block && !scroller.sideBeside; sourceComponent: sideAds } // qmllint disable unqualified
                    }
                    // Related titles below both columns, across the block.
                    Loader {
                        id: blockRelated
                        y: blockRow.columnsHeight + 16
                        width: blockRow.width
                        visible: !scroller.full
                        active: scroller.block && detail.detailLoaded // qmllint disable unqualified
                        sourceComponent: likes // qmllint disable unqualified
                    }
                    Loader {
                        id: sideColumn
                        objectName: "sideColumn"
                        x: blockColumn.width + 16
                        width: scroller.sideWidth
                        visible: !scroller.full && scroller.sideBeside
                        active: scroller.block && scroller.sideBeside
                        sourceComponent: sideAds // qmllint disable unqualified
                    }
                }

                // Narrow: everything in one column under a capped player.
                ColumnLayout {
                    id: narrowColumn
                    visible: !scroller.phone && !scroller.block
                    width: scroller.width
                    spacing: 12
                    Loader {
                        Layout.fillWidth: true
                        Layout.preferredHeight: scroller.full ? scroller.height : screen.arrangement.playerHeight // qmllint disable unqualified
                        active: !scroller.phone && !scroller.block
                        sourceComponent: playerSurface // qmllint disable unqualified
                    }
                    Loader { Layout.fillWidth: true; Layout.leftMargin: 12; Layout.rightMargin: 12; visible: !scroller.full; active: narrowColumn.visible && detail.detailLoaded; sourceComponent: banner } // qmllint disable unqualified
                    Loader { Layout.fillWidth: true; Layout.leftMargin: 12; Layout.rightMargin: 12; visible: !scroller.full; active: narrowColumn.visible; sourceComponent: info; property bool compact: false } // qmllint disable unqualified
                    Loader { Layout.fillWidth: true; Layout.leftMargin: 12; Layout.rightMargin: 12; visible: !scroller.full; active: narrowColumn.visible && !detail.detailLoaded; sourceComponent: banner } // qmllint disable unqualified
                    Loader { Layout.fillWidth: true; Layout.leftMargin: 12; Layout.rightMargin: 12; visible: !scroller.full; active: narrowColumn.visible && detail.detailLoaded; sourceComponent: likes } // qmllint disable unqualified
                    Loader { Layout.fillWidth: true; Layout.leftMargin: 12; Layout.rightMargin: 12; visible: !scroller.full; Layout.bottomMargin: 48; active: narrowColumn.visible; sourceComponent: sideAds } // qmllint disable unqualified
                }
            }
        }
    }

    // The player: pre-roll or video with its controls, pause ad, status, failure card.
    // The player: one file of its own; the screen tells it where the keys go and follows its
    // full-screen state.
    Component {
        id: playerSurface
        DetailPlayer {
            id: player
            detail: screen.state // qmllint disable unqualified
            services: screen.services // qmllint disable unqualified
            onFocusRequested: screen.playerFocusRequested() // qmllint disable unqualified
            Binding {
                target: screen // qmllint disable unqualified
                property: "fullscreen"
                value: player.fullscreen
            }
            Connections {
                target: screen // qmllint disable unqualified
                function onPlayerFocusRequested() { player.takeFocus() }
            }
        }
    }

    // The information panel, or its placeholder while the detail loads.
    // The information panel, or its placeholder while the detail loads.
    Component {
        id: info
        DetailInfo {
            detail: screen.state // qmllint disable unqualified
            // The loader that places the panel says whether it stands in the narrow column.
            compact: parent && parent.compact !== undefined ? parent.compact : false // qmllint disable
            onReportRequested: reportDialog.open() // qmllint disable unqualified
            onEpisodeChosen: screen.playerFocusRequested() // qmllint disable unqualified
        }
    }

    Component {
        id: likes
        RelatedTitles {
            tiles: detail.related // qmllint disable unqualified
            portrait: detail.portraitSource // qmllint disable unqualified
            landscapeColumns: detail.relatedColumns(width) // qmllint disable unqualified
            imageCache: screen.services.imageCache // qmllint disable unqualified
            adService: screen.services.ads // qmllint disable unqualified
            likeAd: detail.ads.likeAd // qmllint disable unqualified
            onTitleActivated: video => screen.relatedRequested(video) // qmllint disable unqualified
        }
    }

    Component {
        id: banner
        Item {
            implicitHeight: detail.ads.hasBannerAd ? bannerView.implicitHeight : 0 // qmllint disable unqualified
            AdBanner {
                id: bannerView
                visible: detail.ads.hasBannerAd // qmllint disable unqualified
                width: parent.width
                service: screen.services.ads // qmllint disable unqualified
                item: detail.ads.bannerAd // qmllint disable unqualified
                placement: "client://detail/banner"
            }
        }
    }

    Component {
        id: sideAds
        ColumnLayout {
            spacing: 12
            visible: detail.ads.hasSideImageAd || detail.ads.textAds.length > 0 // qmllint disable unqualified
            AdImageCard {
                Layout.fillWidth: true
                visible: detail.ads.hasSideImageAd // qmllint disable unqualified
                service: screen.services.ads // qmllint disable unqualified
                item: detail.ads.sideImageAd // qmllint disable unqualified
                placement: "client://detail/side-c"
            }
            AdTextList {
                Layout.fillWidth: true
                visible: detail.ads.textAds.length > 0 // qmllint disable unqualified
                service: screen.services.ads // qmllint disable unqualified
                items: detail.ads.textAds // qmllint disable unqualified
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
                    checked: index === reportDialog.reason // qmllint disable unqualified
                    onClicked: reportDialog.reason = index // qmllint disable unqualified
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
}
