pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenna

// The root screen: top bar with the logo and the search field, the navigation rail (wide) or
// bottom bar (narrow), and the destinations. Its state starts the start-up sequence itself.
Item {
    id: screen
    objectName: "homeScreen"

    required property AppServices services
    readonly property alias homeState: home
    readonly property bool wide: width >= 900

    // Back from a screen pushed over this one, the keys come back to the destination shown.
    StackView.onActivated: body.takeKeys()

    // Compiled a moment after start-up has settled, so that the first frame and the first titles
    // do not wait for screens that only a tap opens.
    readonly property LaterComponent searchScreen: LaterComponent { typeName: "SearchScreen" }
    readonly property LaterComponent filteredListScreen: LaterComponent { typeName: "FilteredListScreen" }
    readonly property LaterComponent detailScreen: LaterComponent { typeName: "DetailScreen" }
    Timer {
        interval: 1000
        running: !home.catalog.loading
        onTriggered: {
            screen.detailScreen.preload()
            screen.searchScreen.preload()
            screen.filteredListScreen.preload()
        }
    }

    // Pushes a detail screen for a title at an episode, or puts it in place of the given one (a
    // related title); the library panes reload whenever one closes. fromList is the filtered list
    // it was opened from: its filter links go back to that list; otherwise the detail screen gives
    // way to a new list.
    function showDetail(video: videoSummary, episode: int, replacing: Item, fromList: Item) {
        const view = screen.StackView.view
        const properties = {
            services: screen.services,
            summary: video,
            initialEpisode: episode,
            returnsFilter: fromList !== null
        }
        const page = replacing ? view.replace(replacing, screen.detailScreen.component(), properties)
                               : view.push(screen.detailScreen.component(), properties)
        page.navigate.connect(home.globalNavigate)
        page.relatedRequested.connect(related => screen.showDetail(related, 0, page, fromList))
        page.filterRequested.connect((kind, value) => {
            if (fromList !== null)
                fromList.applyFilter(kind, value) // the detail screen closes itself
            else
                screen.showFilteredList(kind, value, page)
        })
        page.StackView.removed.connect(home.detailClosed)
    }

    // A filtered list in place of the detail screen it was asked for from.
    function showFilteredList(kind, value, replacing) {
        const list = screen.StackView.view.replace(replacing, screen.filteredListScreen.component(), {
            services: screen.services,
            filterKind: kind,
            filterValue: value
        })
        list.titleOpened.connect(video => screen.showDetail(video, 0, null, list))
    }

    HomeScreenState {
        id: home
        services: screen.services

        onDetailRequested: (video, episode) => screen.showDetail(video, episode, null, null)
    }
    Connections {
        target: home.shell
        function onSearchRequested(keyword: string) {
            searchField.focus = false
            const search = screen.StackView.view.push(screen.searchScreen.component(), {
                services: screen.services,
                initialKeyword: keyword
            })
            search.titleOpened.connect(video => screen.showDetail(video, 0, null, null))
            // Back home, the field holds the query the user searched last, not the one typed here.
            search.StackView.removed.connect(() => home.shell.searchText = search.searchState.keyword)
        }
        function onCloseScreensRequested() { screen.StackView.view.pop(null) }
    }
    Connections {
        target: home.catalog
        function onScrollToTopRequested() { homeGrid.scrollToTop() }
    }

    // The upgrade screen is compiled only when a server asks for a newer client, from the module's
    // file of its type (a Component of the type would be compiled with this screen).
    Loader {
        id: upgrade
        anchors.fill: parent
        function update() {
            if (!home.startup.apiMismatch) {
                source = ""
                return
            }
            if (item)
                return
            setSource(ModuleTypes.url("ApiUpgradeScreen"), { services: screen.services })
            item.clientApiVersion = Qt.binding(() => home.startup.mismatchClientApiVersion)
            item.serverApiVersion = Qt.binding(() => home.startup.mismatchServerApiVersion)
            item.serverVersion = Qt.binding(() => home.startup.mismatchServerVersion)
            item.sourceNames = Qt.binding(() => home.sources.sourceNames)
            item.selectedSourceIndex = Qt.binding(() => home.sources.selectedSourceIndex)
            item.retryRequested.connect(home.startup.bootstrap)
        }
        Connections {
            target: home.startup
            function onApiMismatchChanged() { upgrade.update() }
        }
        Component.onCompleted: update()
    }

    ListModel {
        id: wideEntries
        ListElement { iconName: "home"; label: "首页" }
        ListElement { iconName: "category"; label: "分类" }
        ListElement { iconName: "search"; label: "搜索" }
        ListElement { iconName: "favorite"; label: "收藏" }
        ListElement { iconName: "history"; label: "历史" }
        ListElement { iconName: "settings"; label: "设置" }
    }
    ListModel {
        id: narrowEntries
        ListElement { iconName: "home"; label: "首页" }
        ListElement { iconName: "category"; label: "分类" }
        ListElement { iconName: "favorite"; label: "收藏" }
        ListElement { iconName: "settings"; label: "设置" }
    }

    Item {
        id: frame
        anchors.fill: parent
        visible: !home.startup.apiMismatch

        NavigationRail {
            id: rail
            objectName: "navigationRail"
            visible: screen.wide
            width: visible ? implicitWidth : 0
            height: parent.height
            // The entries of the navigation not shown are not built.
            model: screen.wide ? wideEntries : null
            currentIndex: home.shell.destination
            attentionIndex: home.startup.attention ? 5 : -1
            onActivated: index => home.shell.selectWideDestination(index)
        }
        Rectangle {
            id: divider
            anchors.left: rail.right
            visible: screen.wide
            width: visible ? 1 : 0
            height: parent.height
            color: Theme.outlineVariant
        }

        Item {
            id: main
            anchors.left: divider.right
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: bar.top

            Item {
                id: topBar
                width: parent.width
                height: 62

                LogoButton {
                    id: logo
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    onClicked: home.goHome()
                }
                SearchField {
                    id: searchField
                    objectName: "homeSearchField"
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(home.shell.searchExpanded ? 440 : 190, parent.width - logo.width - 40)
                    placeholderText: "搜索视频"
                    searchEnabled: home.shell.searchAvailable
                    text: home.shell.searchText
                    onTextEdited: home.shell.searchText = text
                    onSubmitted: home.shell.openSearch()
                    onCleared: home.shell.clearSearch(activeFocus)
                    onActiveFocusChanged: home.shell.searchFocusChanged(activeFocus, screen.width)
                    Behavior on width { NumberAnimation { duration: 170; easing.type: Easing.OutCubic } }
                }
            }

            StackLayout {
                id: body
                anchors.top: topBar.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                currentIndex: home.shell.destination

                // Keys never stay with a destination that is no longer shown (Space would press
                // its control unseen): the destination shown takes them, and Tab goes on from
                // there to its first control.
                function takeKeys() {
                    const page = children[currentIndex]
                    if (page && !page.activeFocus)
                        page.forceActiveFocus()
                }
                onCurrentIndexChanged: takeKeys()

                // 0: home
                Item {
                    id: homeDestination

                    SourceBar {
                        id: sourceBar
                        width: parent.width
                        home: home
                    }
                    Column {
                        id: notices
                        anchors.top: sourceBar.bottom
                        width: parent.width

                        // The category row and the banner are built only while they show: hidden,
                        // they would still be laid out and drawn on the first frame (and the row
                        // would load the bold face). Each is the delegate of a view of one or no
                        // item rather than a Loader's: Qt 6.4 makes a component bound to this file
                        // as a view's delegate, never through a Loader.
                        Repeater {
                            model: home.catalog.hasActiveCategory ? 1 : 0
                            RowLayout {
                                x: 16
                                width: notices.width - 32
                                height: 44
                                spacing: 8
                                MaterialIcon {
                                    name: "category"
                                    size: 20
                                    color: Theme.primary
                                }
                                Label {
                                    objectName: "activeCategory"
                                    Layout.fillWidth: true
                                    text: "分类：" + home.catalog.activeCategory
                                    font.pixelSize: 15
                                    font.bold: true
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    color: Theme.onSurface
                                }
                                TextButton {
                                    objectName: "backToIndex"
                                    text: "返回首页"
                                    enabled: !home.catalog.loading
                                    onClicked: home.backToIndex()
                                }
                            }
                        }
                        Repeater {
                            model: home.catalog.hasError ? 1 : 0
                            ServiceBanner {
                                x: 16
                                width: notices.width - 32
                                onRefresh: home.startup.bootstrap()
                            }
                        }
                    }

                    ProgressRing {
                        anchors.centerIn: content
                        visible: home.catalog.loading && !home.catalog.refreshing
                    }
                    // The titles kept from the last run stay in view while the fresh page loads.
                    VideoGrid {
                        id: homeGrid
                        anchors.top: notices.bottom
                        anchors.topMargin: notices.height > 0 ? 4 : 0
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        visible: !home.catalog.loading || home.catalog.refreshing
                        gridModel: home.catalog.grid
                        imageCache: screen.services.imageCache
                        adService: screen.services.ads
                        adPlacement: "client://home/poster-c"
                        onVideoActivated: row => home.catalog.openGridEntry(row)

                        headerContent: Item {
                            width: homeGrid.contentWidth
                            height: home.catalog.showBanners ? banners.height + 16 : 8
                            AdBannerPair {
                                id: banners
                                y: 6
                                width: parent.width
                                visible: home.catalog.showBanners
                                service: screen.services.ads
                                items: home.catalog.bannerAds
                                reserved: home.catalog.awaitingAds
                                placement: "client://home/banner"
                            }
                        }
                        footerContent: Item {
                            width: homeGrid.contentWidth
                            height: pagination.height + 84
                            StreamingPagination {
                                id: pagination
                                y: 2
                                width: parent.width
                                visible: home.catalog.hasActiveCategory && home.catalog.pageCount > 1
                                currentPage: home.catalog.page
                                pageCount: home.catalog.hasActiveCategory ? home.catalog.pageCount : 0
                                totalCount: home.catalog.total
                                busy: home.catalog.loading
                                topInset: 6
                                bottomInset: 12
                                onPageSelected: page => home.catalog.gotoPage(page)
                            }
                        }
                    }
                    Item {
                        id: content
                        anchors.top: notices.bottom
                        anchors.bottom: parent.bottom
                        width: parent.width
                    }
                    // Over the grid's top edge rather than above it, so that no title moves when
                    // it goes.
                    LinearProgress {
                        objectName: "refreshingIndicator"
                        anchors.top: notices.bottom
                        anchors.left: parent.left
                        anchors.right: parent.right
                        visible: home.catalog.refreshing
                        Accessible.name: "正在刷新"
                    }
                }

                // 1: categories; this and settings are compiled and built on their first visit,
                // so that start-up draws the index alone
                VisitedLoader {
                    shown: home.shell.destination === 1
                    pageType: "CategoriesDestination"
                    pageProperties: ({ home: screen.homeState })
                }

                // 2: search opens its own screen and is never shown here
                Item {}

                // 3: favorites, a fresh pane for every library revision
                Item {
                    Repeater {
                        model: home.shell.destination === 3 ? [home.shell.libraryRevision] : []
                        FavoritesPane {
                            width: parent.width
                            height: parent.height
                            services: screen.services
                            sourceId: home.sources.selectedSourceId
                            onOpenRequested: (video, episode) => home.openDetail(video, episode)
                            onHomeRequested: home.shell.selectWideDestination(0)
                        }
                    }
                }

                // 4: history
                Item {
                    Repeater {
                        model: home.shell.destination === 4 ? [home.shell.libraryRevision] : []
                        HistoryPane {
                            width: parent.width
                            height: parent.height
                            services: screen.services
                            sourceId: home.sources.selectedSourceId
                            onOpenRequested: (video, episode) => home.openDetail(video, episode)
                            onHomeRequested: home.shell.selectWideDestination(0)
                        }
                    }
                }

                // 5: settings
                VisitedLoader {
                    shown: home.shell.destination === 5
                    pageType: "SettingsDestination"
                    pageProperties: ({ services: screen.services, home: screen.homeState })
                }
            }
        }

        NavigationBar {
            id: bar
            objectName: "navigationBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            visible: !screen.wide
            height: visible ? implicitHeight : 0
            model: screen.wide ? null : narrowEntries
            currentIndex: home.shell.narrowIndex
            attentionIndex: home.startup.attention ? 3 : -1
            onActivated: index => home.shell.selectNarrowDestination(index)
        }
    }

    Connections {
        target: sourceBar
        function onNodeDialogRequested() { screen.openNodeDialog() }
    }
    Connections {
        target: home.settings
        function onNodeDialogRequested() { screen.openNodeDialog() }
    }

    function openNodeDialog() {
        if (!home.sources.prepareNodeDialog())
            return
        nodeDialog.build()
        nodeDialog.item.currentIndex = home.sources.nodeInitialChoice + 1
        nodeDialog.item.open()
    }

    // The dialogs are compiled and built the first time they open.
    VisitedLoader {
        id: nodeDialog
        pageType: "NodeDialog"
        pageProperties: ({ sources: home.sources })
    }

    VisitedLoader {
        shown: home.startup.requiredUpdateOpen
        pageType: "RequiredUpdateDialog"
        pageProperties: ({ startup: home.startup })
    }

    // Ctrl+F and "/" put the cursor in the search field, its keyword selected, while this screen
    // is on top.
    Shortcut {
        sequences: KeyboardShortcuts.sequences("search")
        enabled: screen.StackView.status === StackView.Active
        onActivated: {
            searchField.forceActiveFocus(Qt.ShortcutFocusReason)
            searchField.selectAll()
        }
    }
}
