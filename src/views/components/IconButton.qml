import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quenna

// A round button showing one icon; its tooltip is its accessible name. Variants: "standard",
// "filled", "tonal", "outlined" (a pill with an outline). A button with a keyboard shortcut names
// its action (see KeyboardShortcuts): the tooltip then names the key too.
T.Button {
    id: control

    property string iconName
    property string toolTip
    property string shortcut
    property string variant: "standard"
    property real iconSize: 24
    property color iconColor: !enabled ? Theme.onSurface
        : variant === "filled" ? Theme.onPrimary
        : variant === "tonal" ? Theme.onSecondaryContainer
        : Theme.onSurfaceVariant

    implicitWidth: 40
    implicitHeight: 40
    padding: 0
    // A click does not take the keyboard focus: keys stay with the page (Space pauses the video
    // rather than pressing the button again); Tab still reaches it.
    focusPolicy: Qt.TabFocus
    hoverEnabled: true

    Accessible.role: Accessible.Button
    Accessible.name: toolTip !== "" ? toolTip : iconName
    Accessible.description: shortcut !== "" ? KeyboardShortcuts.withKey(toolTip, shortcut) : ""
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    HoverHandler { cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }

    AppToolTip {
        text: KeyboardShortcuts.withKey(control.toolTip, control.shortcut)
        shown: control.toolTip !== "" && (control.hovered || control.visualFocus)
    }

    contentItem: MaterialIcon {
        name: control.iconName
        size: control.iconSize
        color: control.iconColor
        opacity: control.enabled ? 1 : 0.38
    }

    background: Rectangle {
        implicitWidth: 40
        implicitHeight: 40
        radius: Math.min(width, height) / 2
        border.width: control.variant === "outlined" ? 1 : 0
        border.color: control.enabled ? Theme.outline : Theme.outlineVariant
        color: control.variant === "filled" ? (control.enabled ? Theme.primary : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12))
            : control.variant === "tonal" ? (control.enabled ? Theme.secondaryContainer : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12))
            : "transparent"

        StateLayer { control: control; tint: control.iconColor; cornerRadius: parent.radius }
        FocusRing { control: control; cornerRadius: parent.radius }
    }
}
