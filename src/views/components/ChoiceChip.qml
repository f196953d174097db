import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quenna

// A chip that shows one choice of a set; the chosen one is selected (and checked for assistive
// technology). Pressing it only reports the press: the owner decides what is selected.
T.Button {
    id: control

    property bool selected: false

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 32
    leftPadding: 12
    rightPadding: 12
    font.pixelSize: 14
    font.weight: Font.Medium
    // A click does not take the keyboard focus: keys stay with the page (Space pauses the video
    // rather than pressing the button again); Tab still reaches it.
    focusPolicy: Qt.TabFocus
    hoverEnabled: true

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: selected
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    HoverHandler { cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }

    contentItem: Label {
        text: control.text
        font: control.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: control.selected ? Theme.primary : Theme.onSurface
        opacity: control.enabled || control.selected ? 1 : 0.38
        elide: Text.ElideRight
        Accessible.ignored: true
    }

    background: Rectangle {
        implicitWidth: 32
        implicitHeight: 32
        radius: Theme.chipRadius
        color: control.selected ? Theme.chipSelected : Theme.chipBackground
        border.width: 1
        border.color: control.selected ? Theme.brand : Theme.chipBorder

        StateLayer { control: control; tint: Theme.onSurface; cornerRadius: Theme.chipRadius }
        FocusRing { control: control; cornerRadius: Theme.chipRadius }
    }
}
