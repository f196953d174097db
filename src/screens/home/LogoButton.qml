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
        Text {
            anchors.centerIn: parent
            text: "Q"
            color: "white"
            font.pixelSize: 28
            // The regular face, thickened: a bold face would be loaded for this one letter.
            style: Text.Outline
            styleColor: "white"
            Accessible.ignored: true
        }
    }
    background: Rectangle {
        radius: 12
        color: "transparent"
        StateLayer { control: control; tint: Theme.onSurface; cornerRadius: 12 }
        FocusRing { control: control; cornerRadius: 12 }
    }
}
