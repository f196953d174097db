import QtQuick
import QtQuick.Controls
import Quenna

// Asks before something that cannot be undone; confirmed() runs only on the confirm button.
DialogFrame {
    id: dialog

    property string message
    property string confirmText: "确定"
    property string cancelText: "取消"
    // A filled confirm button for an action the user set out to do (not a destructive one).
    property bool confirmFilled: false

    signal confirmed()

    preferredWidth: 420

    contentItem: Label {
        text: dialog.message
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: Theme.onSurfaceVariant
    }

    footer: Row {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        rightPadding: 16
        bottomPadding: 16
        M3Button {
            objectName: "confirmButton"
            variant: dialog.confirmFilled ? "filled" : "text"
            text: dialog.confirmText
            onClicked: {
                dialog.close()
                dialog.confirmed()
            }
        }
        TextButton {
            objectName: "cancelButton"
            text: dialog.cancelText
            onClicked: dialog.close()
        }
    }
}
