import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quenna

// The modal dialog of this client: centred over the window, a title, content and actions.
T.Dialog {
    id: dialog

    // Its width, unless the window leaves less room; by default what its content asks for.
    property real preferredWidth: implicitWidth

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(preferredWidth, parent ? parent.width - 48 : preferredWidth)
    modal: true
    focus: true
    padding: 24
    topPadding: 16
    bottomPadding: 16
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding,
                            implicitHeaderWidth, implicitFooterWidth)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding
                             + (implicitHeaderHeight > 0 ? implicitHeaderHeight + spacing : 0)
                             + (implicitFooterHeight > 0 ? implicitFooterHeight + spacing : 0))

    // Darker over the dark theme, where the light theme's scrim would not show.
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, Theme.dark ? 0.6 : 0.32) }

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 90 } }

    background: Rectangle {
        radius: 28
        color: Theme.dialogBackground
        border.width: Theme.dark ? 1 : 0
        border.color: Theme.cardBorderColor
    }

    header: Label {
        visible: dialog.title !== ""
        text: dialog.title
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        font.pixelSize: 22
        color: Theme.onSurface
        elide: Text.ElideRight
    }
}
