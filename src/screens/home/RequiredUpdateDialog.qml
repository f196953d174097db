import QtQuick
import QtQuick.Controls
import Quenna

// Shown when the server requires a newer client; it stays until its action is taken.
DialogFrame {
    id: dialog

    required property StartupSequence startup

    objectName: "requiredUpdateDialog"
    title: "需要升级客户端"
    visible: startup.requiredUpdateOpen
    closePolicy: Popup.NoAutoClose
    preferredWidth: 420
    contentItem: Label {
        text: dialog.startup.requiredUpdateBody
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: Theme.onSurfaceVariant
    }
    footer: Row {
        layoutDirection: Qt.RightToLeft
        rightPadding: 16
        bottomPadding: 16
        M3Button {
            variant: dialog.startup.requiredUpdateActionFilled ? "filled" : "text"
            text: dialog.startup.requiredUpdateAction
            onClicked: dialog.startup.closeRequiredUpdate()
        }
    }
}
