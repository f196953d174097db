import QtQuick
import Quenna

// An indeterminate linear progress indicator: a thin track with a segment running along it, for
// work that goes on while what it will replace stays in view.
Item {
    id: bar

    property color color: Theme.primary
    property color trackColor: Theme.secondaryContainer
    property bool running: visible

    implicitHeight: 3
    clip: true
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "加载中"

    Rectangle {
        anchors.fill: parent
        color: bar.trackColor
    }
    Rectangle {
        id: segment
        width: bar.width * 0.3
        height: bar.height
        color: bar.color
        // A plain animation, as in ProgressRing: Qt 6.4's animator jobs are not safe to start and
        // stop with every load.
        NumberAnimation on x {
            from: -segment.width
            to: bar.width
            duration: 1400
            loops: Animation.Infinite
            running: bar.running
        }
    }
}
