import QtQuick
import QtQuick.Controls
import Quenna

// A short message at the bottom of the window that goes away by itself.
Rectangle {
    id: bar

    property string text
    property int durationMs: 4000

    function show(message, ms) {
        text = message
        durationMs = ms === undefined ? 4000 : ms
        visible = true
        hideTimer.restart()
    }

    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: 24
    width: Math.min(message.implicitWidth + 32, parent ? parent.width - 32 : 560)
    height: Math.max(48, message.implicitHeight + 24)
    radius: 8
    color: Theme.inverseSurface
    visible: false
    z: 1000
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    Label {
        id: message
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        verticalAlignment: Text.AlignVCenter
        text: bar.text
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: Theme.inverseOnSurface
    }
    Timer {
        id: hideTimer
        interval: bar.durationMs
        onTriggered: bar.visible = false
    }
}
