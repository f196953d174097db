import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenna

// The search screen, pushed over the home screen with its search text: the field, a line naming
// the query and its count, the failure banner with "重试", and the result grid with its banners and
// page bar. All rules live in SearchScreenState; this file only lays them out.
//   titleOpened(videoSummary)  the opener shows a detail screen for the title over this one
FocusScope {
    id: screen
    objectName: "searchScreen"

    required property AppServices services
    property string initialKeyword
    readonly property alias searchState: search

    signal titleOpened(videoSummary video)

    SearchScreenState {
        id: search
        services: screen.services
        initialKeyword: screen.initialKeyword
        onDetailRequested: video => screen.titleOpened(video)
        onScrollToTopRequested: results.scrollToTop()
    }

    function goBack() {
        if (screen.StackView.view)
            screen.StackView.view.pop()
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
            objectName: "searchBack"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            iconName: "arrow_back"
            toolTip: "返回"
            shortcut: "back"
            onClicked: screen.goBack()
        }
        SearchField {
            id: field
            objectName: "searchField"
            anchors.left: back.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            // A field across a very wide window reads as a banner: it stops at 720.
            width: Math.min(720, topBar.width - back.width - 44)
            height: 44
            focus: true
            placeholderText: "搜索视频"
            searchEnabled: !search.loading
            text: search.searchText
            onTextEdited: search.searchText = text
            onCleared: search.searchText = ""
            onSubmitted: search.submit()
        }
    }

    RowLayout {
        id: header
        anchors.top: topBar.bottom
        anchors.topMargin: 12
        x: 16
        width: parent.width - 32
        spacing: 8
        MaterialIcon {
            name: "search"
            size: 20
            color: Theme.primary
        }
        Label {
            objectName: "searchHeader"
            Layout.fillWidth: true
            text: search.headerText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 15
            font.bold: true
            color: Theme.onSurface
        }
    }

    Rectangle {
        id: errorBanner
        anchors.top: header.bottom
        anchors.topMargin: 8
        x: 16
        width: parent.width - 32
        visible: search.hasError
        height: visible ? errorRow.implicitHeight + 16 : 0
        radius: 12
        color: Theme.errorContainer

        RowLayout {
            id: errorRow
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 6
            spacing: 10
            MaterialIcon {
                name: "error_outline"
                size: 20
                color: Theme.onErrorContainer
            }
            Label {
                objectName: "searchError"
                Layout.fillWidth: true
                text: search.error
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                font.pixelSize: 14
                color: Theme.onErrorContainer
            }
            TextButton {
                objectName: "searchRetry"
                text: "重试"
                enabled: !search.loading
                onClicked: search.retry()
            }
        }
    }

    Item {
        id: body
        anchors.top: errorBanner.bottom
        anchors.topMargin: errorBanner.visible ? 8 : 0
        anchors.bottom: parent.bottom
        width: parent.width

        ProgressRing {
            anchors.centerIn: parent
            visible: search.loading
        }

        EmptyState {
            objectName: "searchEmpty"
            z: 1 // over the empty grid, which would take the pointer otherwise
            anchors.centerIn: parent
            width: Math.min(420, parent.width - 48)
            visible: search.empty !== SearchScreenState.None
            iconName: search.empty === SearchScreenState.NoResults ? "search_off" : "manage_search"
            text: search.emptyText
            hint: search.emptyHint
            // Nothing found: the field is emptied and takes the keys for the next word.
            actionText: search.empty === SearchScreenState.NoResults ? "清除关键词" : ""
            actionIcon: "backspace"
            onActionTriggered: {
                search.searchText = ""
                field.forceActiveFocus()
            }
        }

        VideoGrid {
            id: results
            anchors.fill: parent
            visible: !search.loading
            gridModel: search.grid
            imageCache: screen.services.imageCache
            adService: screen.services.ads
            adPlacement: "client://search/poster-c"
            onVideoActivated: row => search.openGridEntry(row)

            headerContent: Item {
                width: results.contentWidth
                height: search.showBanners ? banners.height + 16 : 8
                AdBannerPair {
                    id: banners
                    y: 6
                    width: parent.width
                    visible: search.showBanners
                    service: screen.services.ads
                    items: search.bannerAds
                    placement: "client://search/banner"
                }
            }
            footerContent: Item {
                width: results.contentWidth
                height: pagination.height + 6 + 24
                StreamingPagination {
                    id: pagination
                    y: 2
                    width: parent.width
                    currentPage: search.page
                    pageCount: search.pageCount
                    totalCount: search.total
                    busy: search.loading
                    topInset: 8
                    bottomInset: 20
                    onPageSelected: page => search.gotoPage(page)
                }
            }
        }
    }

    // Alt+Left and Backspace go back from any screen (the window's own shortcut).
    Shortcut {
        sequences: KeyboardShortcuts.sequences("escape")
        onActivated: screen.goBack()
    }

    // Ctrl+F and "/" put the cursor in the search field, its keyword selected, while this screen
    // is on top.
    Shortcut {
        sequences: KeyboardShortcuts.sequences("search")
        enabled: screen.StackView.status === StackView.Active
        onActivated: {
            field.forceActiveFocus(Qt.ShortcutFocusReason)
            field.selectAll()
        }
    }
}
