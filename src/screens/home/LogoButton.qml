import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quenna

// The logo at the start of the top bar: back to the home destination's index page.
T.AbstractButton {
    id: control

    implicitWidth: 46
    implicitHeight: 46
    padding: 4
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    text: "Quenna 首页"
    Accessible.role: Accessible.Button
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    HoverHandler { cursorShape: Qt.PointingHandCursor }
    AppToolTip {
        text: "首页"
        shown: control.hovered || control.visualFocus
    }

    // The logo is drawn rather than loaded from the PNG (which stays the window's icon): the
    // first frame is drawn sooner without an image in it.
    contentItem: Rectangle {
        color: "#158afe"
        // A bold "Q" from the regular face: drawn at its place and a pixel to each side, as an
        // outline would draw it. A bold face would be loaded for this one letter, and outlined text
        // needs a shader program of its own on the first frame.
        Repeater {
            model: [Qt.point(0, 0), Qt.point(-1, 0), Qt.point(1, 0), Qt.point(0, -1), Qt.point(0, 1)]
            Text {
                required property point modelData
                anchors.centerIn: parent
                anchors.horizontalCenterOffset: modelData.x
                anchors.verticalCenterOffset: modelData.y
                text: "Q"
                color: "white"
                font.pixelSize: 28
                Accessible.ignored: true
            }
        }
    }
    background: Rectangle {
        radius: 12
        color: "transparent"
        StateLayer { control: control; tint: Theme.onSurface; cornerRadius: 12 }
        FocusRing { control: control; cornerRadius: 12 }
    }
}
