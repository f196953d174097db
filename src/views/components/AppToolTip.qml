import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quenna

// The plain tooltip of icon buttons and other controls without a visible label.
T.ToolTip {
    id: tip
    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: parent ? parent.height + 4 : 0
    delay: 500
    timeout: 5000
    margins: 6
    padding: 8
    topPadding: 4
    bottomPadding: 4
    implicitWidth: Math.min(contentItem.implicitWidth + leftPadding + rightPadding, 320)
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    contentItem: Label {
        text: tip.text
        font.pixelSize: 12
        color: Theme.inverseOnSurface
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        radius: 4
        color: Theme.inverseSurface
    }
}
