pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQml.Models
import Quenna

// The controls over the video picture: a bar along the bottom (seek slider, play/pause, next
// episode, time, volume, rate, full screen) that fades out while the video plays untouched, the
// volume indicator, and the spinner of a first load. Every rule lives in OrvaneLitePlayerControlsState.
//
// Inputs: surface (the VideoSurface hosting it), player, services (to remember the volume),
// hasNext (a next episode exists; the button is shown only then), isLastEpisode.
// Signals: userPause() / userPlay() run before the overlay pauses or resumes the engine;
// nextRequested() asks the owner for the next episode.
FocusScope {
    id: overlay

    property VideoSurface surface
    property MpvPlayer player
    property AppServices services
    property bool hasNext: false
    property bool isLastEpisode: true
    readonly property alias state: controls
    // The room the control bar takes along the bottom: layers over the picture leave it free.
    readonly property real barHeight: bar.height + bar.anchors.bottomMargin

    signal userPause()
    signal userPlay()
    signal nextRequested()

    focus: true

    OrvaneLitePlayerControlsState {
        id: controls
        player: overlay.player
        services: overlay.services
        fullscreen: overlay.surface ? overlay.surface.fullscreen : false
        overlayWidth: overlay.width
        onUserPause: overlay.userPause()
        onUserPlay: overlay.userPlay()
        onFullscreenRequested: enter => {
            if (!overlay.surface)
                return
            if (enter)
                overlay.surface.enterFullscreen()
            else
                overlay.surface.exitFullscreen()
        }
    }

    // The focus is taken one turn after creation, once the page around has settled its own.
    Timer {
        interval: 0
        running: true
        onTriggered: overlay.forceActiveFocus()
    }

    Keys.onPressed: event => { event.accepted = controls.handleKey(event.key, event.isAutoRepeat) }

    // The gesture area takes every hit, also on transparent parts.
    MouseArea {
        id: gestures
        objectName: "controlsGestures"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        cursorShape: controls.cursorHidden ? Qt.BlankCursor : Qt.ArrowCursor
        preventStealing: true
        property real pressX: 0
        property real pressY: 0
        property bool horizontal: false
        property bool decided: false

        onEntered: controls.showControls()
        onWheel: wheel => controls.wheelVolume(wheel.angleDelta.y)
        onPositionChanged: mouse => {
            controls.showControls()
            if (!pressed)
                return
            const dx = mouse.x - pressX
            const dy = mouse.y - pressY
            if (!decided && (Math.abs(dx) > 8 || Math.abs(dy) > 8)) {
                decided = true
                horizontal = Math.abs(dx) > Math.abs(dy)
                if (horizontal)
                    controls.dragStart(pressX)
            }
            if (decided && horizontal)
                controls.dragUpdate(mouse.x, width)
        }
        onPressed: mouse => {
            pressX = mouse.x
            pressY = mouse.y
            decided = false
            horizontal = false
            overlay.forceActiveFocus()
        }
        onReleased: {
            if (decided && horizontal)
                controls.dragEnd()
        }
        onClicked: {
            if (!decided)
                clickTimer.restart()
        }
        onDoubleClicked: {
            clickTimer.stop()
            controls.toggleFullscreen()
        }
        // A click waits for a possible second one before it toggles playback.
        Timer {
            id: clickTimer
            interval: 250
            onTriggered: controls.togglePlay()
        }
    }

    ProgressRing {
        objectName: "firstLoadSpinner"
        anchors.centerIn: parent
        width: 44
        height: 44
        color: "white"
        visible: controls.spinnerVisible
        Accessible.ignored: true
    }

    Rectangle {
        objectName: "volumeIndicator"
        anchors.centerIn: parent
        visible: controls.showVolumeIndicator
        width: indicatorRow.implicitWidth + 32
        height: 56
        radius: 12
        color: "#B3000000"
        Row {
            id: indicatorRow
            anchors.centerIn: parent
            spacing: 8
            MaterialIcon { name: controls.volumeIcon; color: "white"; size: 26; anchors.verticalCenter: parent.verticalCenter }
            Label {
                text: controls.volumeText
                color: "white"
                font.pixelSize: 18
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    Item {
        id: fading
        objectName: "controlsBar"
        anchors.fill: parent
        opacity: controls.controlsVisible ? 1 : 0
        visible: opacity > 0
        enabled: controls.controlsVisible
        Behavior on opacity { NumberAnimation { duration: 180 } }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.height / 2
            gradient: Gradient {
                GradientStop { position: 0.0; color: "transparent" }
                GradientStop { position: 1.0; color: "#B8000000" }
            }
        }

        IconButton {
            objectName: "resumeButton"
            visible: !controls.playing
            anchors.right: parent.right
            anchors.bottom: bar.top
            anchors.margins: 16
            width: controls.fullscreen ? 80 : 60
            height: width
            iconSize: controls.fullscreen ? 48 : 36
            variant: "filled"
            iconName: "play_arrow"
            toolTip: "继续播放"
            shortcut: "playPause"
            onClicked: controls.togglePlay()
        }

        Column {
            id: bar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.bottomMargin: 4

            Slider {
                id: seekSlider
                objectName: "seekSlider"
                // Used with the pointer, it leaves the keys with the player (Space pauses); Tab still reaches it.
                focusPolicy: Qt.TabFocus
                width: parent.width
                from: 0
                to: controls.sliderMaximum
                // Read only while the bar is shown: a moving item redraws the whole window even
                // when hidden, and the handle moves with every position the engine reports (a
                // third more frames than the video's own). The time, which screen readers and
                // tools read while hidden too, changes once a second and stays.
                value: fading.visible ? controls.sliderValue : 0
                live: true
                Accessible.name: "进度"
                onPressedChanged: {
                    if (pressed)
                        controls.sliderPressed()
                    else
                        controls.sliderReleased(value)
                }
                onMoved: controls.sliderMoved(value)
            }

            Row {
                width: parent.width
                height: 44
                spacing: 4

                IconButton {
                    objectName: "playPauseButton"
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: controls.playIcon
                    iconColor: "white"
                    toolTip: controls.playToolTip
                    shortcut: "playPause"
                    onClicked: controls.togglePlay()
                }
                IconButton {
                    objectName: "nextButton"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: overlay.hasNext
                    enabled: !overlay.isLastEpisode
                    iconName: "skip_next"
                    iconColor: "white"
                    toolTip: overlay.isLastEpisode ? "已经是最后一集" : "下一集"
                    onClicked: overlay.nextRequested()
                }
                Label {
                    objectName: "timeText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: controls.timeText
                    color: "white"
                    font.pixelSize: 13
                    // Equal-width digits, so that the text does not shift as it counts.
                    font.family: "Noto Sans Mono CJK SC"
                }
                Item {
                    height: 1
                    width: Math.max(0, bar.width - x - rightControls.width)
                }
                Row {
                    id: rightControls
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    IconButton {
                        objectName: "muteButton"
                        anchors.verticalCenter: parent.verticalCenter
                        iconName: controls.volumeIcon
                        iconColor: "white"
                        toolTip: controls.muteToolTip
                        shortcut: "mute"
                        onClicked: controls.toggleMute()
                    }
                    Slider {
                        objectName: "volumeSlider"
                        // Used with the pointer, it leaves the keys with the player (Space pauses); Tab still reaches it.
                        focusPolicy: Qt.TabFocus
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !controls.compact
                        width: 92
                        // In percent: screen readers read whole numbers of 0 to 100.
                        from: 0
                        to: 100
                        stepSize: 1
                        value: Math.round(controls.volume * 100)
                        Accessible.name: "音量"
                        onMoved: controls.setVolume(value / 100)
                    }
                    ToolButton {
                        id: rateButton
                        objectName: "rateButton"
                        // Used with the pointer, it leaves the keys with the player (Space pauses); Tab still reaches it.
                        focusPolicy: Qt.TabFocus
                        anchors.verticalCenter: parent.verticalCenter
                        text: controls.rateFace
                        palette.buttonText: "white"
                        background: Rectangle {
                            implicitWidth: 40
                            implicitHeight: 40
                            radius: 4
                            color: rateButton.hovered || rateButton.visualFocus ? Qt.rgba(1, 1, 1, 0.16) : "transparent"
                        }
                        Accessible.name: "倍速 " + controls.rateFace
                        AppToolTip { text: "倍速"; shown: rateButton.hovered }
                        onClicked: rateMenu.popup(rateButton, 0, -rateMenu.implicitHeight)
                        Menu {
                            id: rateMenu
                            Instantiator {
                                model: controls.rateChoices
                                delegate: MenuItem {
                                    required property var modelData
                                    text: modelData.label
                                    height: 48
                                    checkable: true
                                    checked: modelData.rate === controls.rate
                                    onTriggered: controls.setRate(modelData.rate)
                                }
                                onObjectAdded: (index, object) => rateMenu.insertItem(index, object)
                                onObjectRemoved: (index, object) => rateMenu.removeItem(object)
                            }
                        }
                    }
                    IconButton {
                        objectName: "fullscreenButton"
                        anchors.verticalCenter: parent.verticalCenter
                        iconName: controls.fullscreenIcon
                        iconColor: "white"
                        toolTip: controls.fullscreenToolTip
                        shortcut: "fullscreen"
                        onClicked: controls.toggleFullscreen()
                    }
                }
            }
        }
    }
}
