import QtQuick
import Quenna

// An indeterminate circular progress indicator.
Item {
    id: ring

    property real strokeWidth: 3
    property color color: Theme.primary
    property bool running: visible

    implicitWidth: 32
    implicitHeight: 32
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "加载中"

    RingArc {
        anchors.centerIn: parent
        width: Math.min(ring.width, ring.height)
        height: width
        color: ring.color
        strokeWidth: ring.strokeWidth
        // A plain animation, not a render-thread animator: Qt 6.4's animator jobs crash the scene
        // graph's sync when rings are shown and hidden in quick succession (every page load).
        NumberAnimation on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: ring.running
        }
    }
}
