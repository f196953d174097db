import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quenna

// A Material 3 button: "filled", "tonal", "outlined" (a pill with an outline) or "text".
// Enter and Return activate it like Space does.
T.Button {
    id: control

    property string variant: "filled"
    property string iconName: ""
    readonly property bool filled: variant === "filled"
    readonly property bool tonal: variant === "tonal"
    readonly property bool outlined: variant === "outlined"
    // The content colour of outlined and text buttons; a container of another colour sets its own.
    property color accentColor: Theme.primary
    readonly property color contentColor: !enabled ? Theme.onSurface
        : filled ? Theme.onPrimary
        : tonal ? Theme.onSecondaryContainer
        : accentColor
    readonly property real cornerRadius: filled ? Theme.filledButtonRadius : height / 2

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 40
    leftPadding: variant === "text" ? 12 : iconName !== "" ? 16 : 24
    rightPadding: variant === "text" ? 12 : 24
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

    // Centred when the button is given more width than its content (full-width buttons in panels).
    contentItem: Item {
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 8
            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.iconName !== ""
                name: control.iconName
                size: 18
                color: control.contentColor
                opacity: control.enabled ? 1 : 0.38
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                color: control.contentColor
                opacity: control.enabled ? 1 : 0.38
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
    }

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40
        radius: control.cornerRadius
        color: !control.enabled ? (control.filled || control.tonal ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12) : "transparent")
            : control.filled ? Theme.primary
            : control.tonal ? Theme.secondaryContainer
            : "transparent"
        border.width: control.outlined ? 1 : 0
        border.color: control.enabled ? Theme.outline : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12)

        StateLayer { control: control; tint: control.contentColor; cornerRadius: control.cornerRadius }
        FocusRing { control: control; cornerRadius: control.cornerRadius }
    }
}
