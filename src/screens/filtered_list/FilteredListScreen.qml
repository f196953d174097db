import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenna

// The catalog of the selected source narrowed to one area, class or year: a heading with the
// count, the banners, the grid and the page bar. A detail page opened from here may hand another
// filter back (applyFilter), and the list switches to it in place. All rules live in
// FilteredListScreenState; this file only lays them out.
//   titleOpened(videoSummary)  the opener shows a detail screen for the title with returnsFilter
//                              true and hands its filter links back through applyFilter
FocusScope {
    id: screen
    objectName: "filteredListScreen"

    required property AppServices services
    property string filterKind
    property string filterValue
    readonly property alias listState: list

    signal titleOpened(videoSummary video)

    function applyFilter(kind, value) { list.applyFilter(kind, value) }

    function goBack() {
        if (screen.StackView.view)
            screen.StackView.view.pop()
    }

    FilteredListScreenState {
        id: list
        services: screen.services
        filterKind: screen.filterKind
        filterValue: screen.filterValue
        onDetailRequested: video => screen.titleOpened(video)
        onScrollToTopRequested: titles.scrollToTop()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }

    Item {
        id: topBar
        width: parent.width
        height: 62

        IconButton {
            id: back
            objectName: "filterBack"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            iconName: "arrow_back"
            toolTip: "返回"
            shortcut: "back"
            focus: true
            onClicked: screen.goBack()
        }
        // The filter in force, said once, with its ✕ beside it.
        Rectangle {
            id: filterChip
            anchors.left: back.right
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            // The text's own room plus the chip's sides (14 before it, 6 after the ✕).
            readonly property real leading: list.filtered ? 14 : 0
            readonly property real trailing: list.filtered ? 6 : 0
            width: Math.min(titleRow.implicitWidth + leading + trailing, topBar.width - back.width - 44)
            height: 40
            radius: height / 2
            color: list.filtered ? Theme.secondaryContainer : "transparent"
            RowLayout {
                id: titleRow
                x: filterChip.leading
                width: filterChip.width - filterChip.leading - filterChip.trailing
                height: parent.height
                spacing: 2
                Label {
                    objectName: "filterTitle"
                    Layout.fillWidth: true
                    text: list.title
                    elide: Text.ElideRight
                    font.pixelSize: 20
                    color: list.filtered ? Theme.onSecondaryContainer : Theme.onSurface
                }
                IconButton {
                    objectName: "clearFilter"
                    visible: list.filtered
                    implicitWidth: 32
                    implicitHeight: 32
                    iconName: "close"
                    iconSize: 18
                    iconColor: Theme.onSecondaryContainer
                    toolTip: "清除筛选"
                    onClicked: list.clearFilter()
                }
            }
        }
    }

    Item {
        id: body
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        ProgressRing {
            anchors.centerIn: parent
            visible: list.body === FilteredListScreenState.Spinner
        }
        Label {
            objectName: "filterError"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 48)
            visible: list.body === FilteredListScreenState.ErrorText
            text: list.error
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 16
            color: Theme.onSurfaceVariant
        }

        VideoGrid {
            id: titles
            anchors.fill: parent
            visible: list.body === FilteredListScreenState.List
            gridModel: list.grid
            imageCache: screen.services.imageCache
            adService: screen.services.ads
            adPlacement: list.posterPlacement
            onVideoActivated: row => list.openGridEntry(row)

            headerContent: Column {
                width: titles.contentWidth
                topPadding: 16
                bottomPadding: 8
                spacing: 4
                Label {
                    objectName: "filterTotal"
                    text: list.totalText
                    font.pixelSize: 14
                    color: Theme.onSurfaceVariant
                }
                Item {
                    width: parent.width
                    height: list.showBanners ? banners.height + 18 : 0
                    visible: list.showBanners
                    AdBannerPair {
                        id: banners
                        y: 4
                        width: parent.width
                        service: screen.services.ads
                        items: list.bannerAds
                        placement: list.bannerPlacement
                    }
                }
            }
            footerContent: Column {
                width: titles.contentWidth
                Item {
                    width: parent.width
                    height: visible ? Math.max(filterEmpty.implicitHeight + 40, titles.height - 160) : 0
                    visible: list.empty
                    EmptyState {
                        id: filterEmpty
                        objectName: "filterEmpty"
                        anchors.centerIn: parent
                        width: Math.min(420, parent.width - 32)
                        iconName: "filter_alt_off"
                        text: "暂无内容"
                        hint: list.emptyHint
                        actionText: list.filtered ? "清除筛选" : ""
                        actionIcon: "close"
                        onActionTriggered: list.clearFilter()
                    }
                }
                StreamingPagination {
                    width: parent.width
                    currentPage: list.page
                    pageCount: list.pageCount
                    totalCount: list.total
                    busy: list.loading
                    topInset: 14
                    bottomInset: 14
                    onPageSelected: page => list.gotoPage(page)
                }
                Item {
                    width: parent.width
                    height: 32
                }
            }
        }
    }

    // Alt+Left and Backspace go back from any screen (the window's own shortcut).
    Shortcut {
        sequences: KeyboardShortcuts.sequences("escape")
        onActivated: screen.goBack()
    }
}
