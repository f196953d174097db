pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenna

// The detail screen's player: the pre-roll, or the picture with its controls, the pause ad, the
// status box, the restart offer, the count-down to the next episode and the failure card.
Rectangle {
    id: surface
    objectName: "playerSurface"

    required property DetailScreenState detail
    required property AppServices services
    // The player's window fills the screen: the page turns to its full-screen arrangement.
    readonly property bool fullscreen: video.fullscreen

    // The keys should go to the player again (a choice made with a click elsewhere on the page).
    signal focusRequested()

    function takeFocus() { playerControls.forceActiveFocus() }

    // The picture covers the whole surface, bars included; black is painted beneath only while
    // the picture is hidden, not under every frame of it.
    color: video.visible ? "transparent" : "black"
    clip: true
    // The keys stay with the player as the page rearranges.
    Connections {
        target: video
        function onFullscreenChanged() { playerControls.forceActiveFocus() }
    }

    AdPlayerOverlay {
        objectName: "preRollOverlay"
        anchors.fill: parent
        visible: surface.detail.ads.preRollVisible
        service: surface.services.ads
        item: surface.detail.ads.playerAd
        placement: "client://detail/preroll"
        label: surface.detail.ads.preRollLabel
        closable: false
        onUnavailable: surface.detail.ads.finishPreRoll()
    }

    VideoSurface {
        id: video
        objectName: "videoSurface"
        anchors.fill: parent
        visible: !surface.detail.ads.preRollVisible
        player: surface.detail.playback.player

        OrvaneLitePlayerControls {
            id: playerControls
            anchors.fill: parent
            surface: video
            player: surface.detail.playback.player
            services: surface.services
            hasNext: surface.detail.playback.hasNext
            isLastEpisode: !surface.detail.playback.hasNext
            onUserPause: surface.detail.ads.onUserPause()
            onUserPlay: surface.detail.ads.onUserPlay()
            onNextRequested: surface.detail.playback.openNextEpisode()
        }
    }

    // Pause advertisement over a dimmed picture; the control bar stays above it, usable.
    Item {
        anchors.fill: parent
        anchors.bottomMargin: playerControls.barHeight
        visible: surface.detail.ads.pauseAdLayerVisible
        Rectangle {
            anchors.fill: parent
            color: "#7A000000"
            MouseArea {
                anchors.fill: parent
                Accessible.role: Accessible.Button
                Accessible.name: "继续播放"
                onClicked: surface.detail.ads.closePauseAd()
            }
        }
        AdPlayerOverlay {
            objectName: "pauseAdOverlay"
            anchors.fill: parent
            service: surface.services.ads
            item: surface.detail.ads.playerAd
            placement: "client://detail/pause-ad"
            label: "广告"
            closable: true
            onCloseRequested: surface.detail.ads.closePauseAd()
            onUnavailable: surface.detail.ads.closePauseAd()
        }
    }

    // An episode that went on from where it was left can start over, for a few seconds.
    M3Button {
        objectName: "restartButton"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.bottomMargin: playerControls.barHeight + 12
        visible: surface.detail.restartOffer.shown
        variant: "tonal"
        iconName: "replay"
        text: "从头播放"
        onClicked: {
            surface.detail.restartOffer.restart()
            surface.focusRequested()
        }
    }

    NextEpisodeCard {
        anchors.centerIn: parent
        countdown: surface.detail.countdown
    }

    // Status while the media is not ready.
    Rectangle {
        objectName: "playerStatus"
        anchors.centerIn: parent
        visible: surface.detail.statusBoxVisible
        width: Math.max(statusColumn.implicitWidth + 40, 180)
        height: statusColumn.implicitHeight + 32
        radius: 12
        color: "#B3000000"
        Column {
            id: statusColumn
            anchors.centerIn: parent
            spacing: 12
            ProgressRing {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 36
                height: 36
                color: "white"
                Accessible.ignored: true
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: surface.detail.playback.phaseMessage
                color: "white"
                font.pixelSize: 14
            }
        }
    }
    ProgressRing {
        anchors.centerIn: parent
        visible: surface.detail.bufferingSpinnerVisible
        width: 40
        height: 40
        color: "white"
        Accessible.ignored: true
    }

    // The failure notice.
    Rectangle {
        objectName: "failureCard"
        visible: surface.detail.playback.failureCardVisible && surface.detail.detailLoaded
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        width: Math.min(360, parent.width - 24)
        height: failureColumn.implicitHeight + 32
        radius: 12
        color: "#E6202020"
        Accessible.role: Accessible.AlertMessage
        Accessible.name: surface.detail.playback.failureMessage

        ColumnLayout {
            id: failureColumn
            x: 16
            y: 16
            width: parent.width - 56
            spacing: 8
            RowLayout {
                spacing: 8
                MaterialIcon { name: "warning"; color: "#FFB74D"; size: 22 }
                Label {
                    Layout.fillWidth: true
                    text: surface.detail.playback.failureMessage
                    color: "white"
                    font.bold: true
                    wrapMode: Text.Wrap
                }
            }
            Label {
                Layout.fillWidth: true
                text: "播放器仍会继续尝试，若随后恢复播放，本提示会自动消失。"
                color: "#B3FFFFFF"
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
            M3Button {
                objectName: "failureReload"
                variant: "tonal"
                iconName: "refresh"
                text: "重新加载"
                onClicked: surface.detail.playback.reloadEpisode()
            }
        }
        IconButton {
            objectName: "failureClose"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 4
            width: 32
            height: 32
            iconSize: 18
            iconName: "close"
            iconColor: "white"
            toolTip: "关闭提示"
            onClicked: surface.detail.playback.dismissFailure()
        }
    }
}
