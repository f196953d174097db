pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenna

// The detail screen's content in one vertical scroll view, in the arrangement the window's size
// asks for: the player beside a scrolling column (landscape phone), a centred block with a side
// column (at least 768 wide), or one column. Each part exists once and moves to its place in the
// arrangement shown, so the picture keeps playing and the lists keep their pictures as the window
// changes shape.
Flickable {
    id: scroller

    required property DetailScreenState detail
    required property AppServices services
    required property DetailArrangement arrangement

    // The player's window fills the screen: everything else steps aside, keeping its layout and
    // scroll position for the return.
    readonly property bool full: player.fullscreen

    signal relatedRequested(videoSummary video)
    signal reportRequested()

    // An episode or the restart chosen with a click: the keys go back to the player (Space then
    // pauses the new episode), and an episode chosen far down the page plays in view, so the page
    // goes back to its top.
    function takeFocus() {
        player.takeFocus()
        if (!phone)
            contentY = 0
    }

    clip: true
    contentWidth: width
    contentHeight: full ? height : arranged.implicitHeight + 32
    boundsBehavior: Flickable.StopAtBounds
    interactive: !full
    ScrollBar.vertical: ScrollBar { visible: !scroller.full }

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

    readonly property bool loaded: detail.detailLoaded
    readonly property bool phone: arrangement.landscapePhone
    readonly property bool block: arrangement.block
    readonly property real blockWidth: Math.min(width - 32, 1600)
    readonly property real sideWidth: blockWidth >= 1250 ? 300 : 260
    // Small windows give the player and the title the room: the ad column goes below the title
    // when it would leave the player under 700 wide, the player leaves the title row in view, and
    // the banner follows the title unless the window is tall.
    readonly property bool sideBeside: blockWidth - sideWidth - 16 >= 700
    readonly property real playerHeightCap: Math.max(240, height - 150)
    readonly property bool bannerAboveTitle: height >= 1000

    // A place for one part in an arrangement: as tall as the part while it holds it.
    component Slot: Item {
        implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
    }

    // ---- the parts, each placed in a slot of the arrangement shown (or in none) ----

    DetailPlayer {
        id: player
        parent: scroller.phone ? phonePlayerSlot : scroller.block ? blockPlayerSlot : narrowPlayerSlot
        anchors.fill: parent
        detail: scroller.detail
        services: scroller.services
        onFocusRequested: scroller.takeFocus()
    }

    DetailInfo {
        parent: scroller.phone ? phoneInfoSlot : scroller.block ? blockInfoSlot : narrowInfoSlot
        anchors.fill: parent
        detail: scroller.detail
        compact: scroller.phone
        onReportRequested: scroller.reportRequested()
        onEpisodeChosen: scroller.takeFocus()
    }

    Item {
        id: banner
        parent: scroller.phone ? (scroller.loaded ? phoneBannerSlot : null)
              : scroller.block ? (scroller.bannerAboveTitle ? blockBannerAboveSlot : scroller.loaded ? blockBannerBelowSlot : null)
              : scroller.loaded ? narrowBannerAboveSlot : narrowBannerBelowSlot
        anchors.fill: parent
        implicitHeight: scroller.detail.ads.hasBannerAd ? bannerView.implicitHeight : 0
        AdBanner {
            id: bannerView
            visible: scroller.detail.ads.hasBannerAd
            width: parent.width
            service: scroller.services.ads
            item: scroller.detail.ads.bannerAd
            placement: "client://detail/banner"
        }
    }

    RelatedTitles {
        parent: !scroller.loaded ? null : scroller.phone ? phoneRelatedSlot : scroller.block ? blockRelated : narrowRelatedSlot
        anchors.fill: parent
        tiles: scroller.detail.related
        portrait: scroller.detail.portraitSource
        landscapeColumns: scroller.detail.relatedColumns(width)
        imageCache: scroller.services.imageCache
        adService: scroller.services.ads
        likeAd: scroller.detail.ads.likeAd
        onTitleActivated: video => scroller.relatedRequested(video)
    }

    ColumnLayout {
        parent: scroller.phone ? (scroller.loaded ? phoneSideSlot : null)
              : scroller.block ? (scroller.sideBeside ? sideColumn : blockSideSlot)
              : narrowSideSlot
        anchors.fill: parent
        spacing: 12
        visible: scroller.detail.ads.hasSideImageAd || scroller.detail.ads.textAds.count > 0
        AdImageCard {
            Layout.fillWidth: true
            visible: scroller.detail.ads.hasSideImageAd
            service: scroller.services.ads
            item: scroller.detail.ads.sideImageAd
            placement: "client://detail/side-c"
        }
        AdTextList {
            Layout.fillWidth: true
            visible: scroller.detail.ads.textAds.count > 0
            service: scroller.services.ads
            ads: scroller.detail.ads.textAds
        }
    }

    // ---- the arrangements ----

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
            Item {
                id: phonePlayerSlot
                width: scroller.full ? scroller.width : scroller.arrangement.playerWidth
                height: scroller.height
            }
            Flickable {
                visible: !scroller.full
                width: parent.width - scroller.arrangement.playerWidth
                height: scroller.height
                clip: true
                contentHeight: phoneColumn.implicitHeight + 24
                ColumnLayout {
                    id: phoneColumn
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 12
                    Slot { id: phoneBannerSlot; Layout.fillWidth: true }
                    Slot { id: phoneInfoSlot; Layout.fillWidth: true }
                    Slot { id: phoneRelatedSlot; Layout.fillWidth: true }
                    Slot { id: phoneSideSlot; Layout.fillWidth: true }
                }
            }
        }

        // At least 768 wide: a centred block with the side column. Both columns get fixed widths
        // (no row layout): their heights follow their widths, which a row layout would have to
        // settle in a loop.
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
                Item {
                    id: blockPlayerSlot
                    objectName: "blockPlayer"
                    Layout.fillWidth: true
                    Layout.preferredHeight: scroller.full ? scroller.height : Math.min(width * 9 / 16, scroller.playerHeightCap)
                }
                Slot { id: blockBannerAboveSlot; Layout.fillWidth: true; visible: !scroller.full }
                Slot { id: blockInfoSlot; Layout.fillWidth: true; visible: !scroller.full }
                Slot { id: blockBannerBelowSlot; Layout.fillWidth: true; visible: !scroller.full }
                Slot { id: blockSideSlot; Layout.fillWidth: true; visible: !scroller.full }
            }
            // Related titles below both columns, across the block.
            Slot {
                id: blockRelated
                y: blockRow.columnsHeight + 16
                width: blockRow.width
                visible: !scroller.full
            }
            Slot {
                id: sideColumn
                objectName: "sideColumn"
                x: blockColumn.width + 16
                width: scroller.sideWidth
                visible: !scroller.full && scroller.sideBeside
            }
        }

        // Narrow: everything in one column under a capped player.
        ColumnLayout {
            id: narrowColumn
            visible: !scroller.phone && !scroller.block
            width: scroller.width
            spacing: 12
            Item {
                id: narrowPlayerSlot
                Layout.fillWidth: true
                Layout.preferredHeight: scroller.full ? scroller.height : scroller.arrangement.playerHeight
            }
            Slot { id: narrowBannerAboveSlot; Layout.fillWidth: true; Layout.leftMargin: 12; Layout.rightMargin: 12; visible: !scroller.full }
            Slot { id: narrowInfoSlot; Layout.fillWidth: true; Layout.leftMargin: 12; Layout.rightMargin: 12; visible: !scroller.full }
            Slot { id: narrowBannerBelowSlot; Layout.fillWidth: true; Layout.leftMargin: 12; Layout.rightMargin: 12; visible: !scroller.full }
            Slot { id: narrowRelatedSlot; Layout.fillWidth: true; Layout.leftMargin: 12; Layout.rightMargin: 12; visible: !scroller.full }
            Slot { id: narrowSideSlot; Layout.fillWidth: true; Layout.leftMargin: 12; Layout.rightMargin: 12; visible: !scroller.full; Layout.bottomMargin: 48 }
        }
    }
}
