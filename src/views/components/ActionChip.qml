import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quenna

// A chip that does something when pressed (opens a filter, a category), with an optional icon.
T.Button {
    id: control

    property string iconName: ""

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 32
    leftPadding: iconName !== "" ? 8 : 12
    rightPadding: 12
    font.pixelSize: 14
    font.weight: Font.Medium
    // A click does not take the keyboard focus: keys stay with the page (Space pauses the video
    // rather than pressing the button again); Tab still reaches it.
    focusPolicy: Qt.TabFocus
    hoverEnabled: true

    Accessible.role: Accessible.Button
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    HoverHandler { cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }

    contentItem: Row {
        spacing: 6
        MaterialIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.iconName !== ""
            name: control.iconName
            size: 18
            color: Theme.primary
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: Theme.onSurface
            opacity: control.enabled ? 1 : 0.38
            Accessible.ignored: true
        }
    }

    background: Rectangle {
        implicitWidth: 32
        implicitHeight: 32
        radius: Theme.chipRadius
        color: Theme.chipBackground
        border.width: 1
        border.color: Theme.chipBorder

        StateLayer { control: control; tint: Theme.onSurface; cornerRadius: Theme.chipRadius }
        FocusRing { control: control; cornerRadius: Theme.chipRadius }
    }
}
