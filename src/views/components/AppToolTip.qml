import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quenna

// The plain tooltip of icon buttons and other controls without a visible label, below its
// control. The popup and its text are built the first time it is shown: a screen has a dozen of
// these, most are never hovered, and start-up should not lay out their texts.
Item {
    id: holder

    property string text
    // Whether the control wants its tooltip now (hovered or focused); it opens after the delay.
    property bool shown: false
    // The popup once built, for tests.
    readonly property QtObject popup: built.item

    visible: false
    onShownChanged: if (shown) built.active = true

    Loader {
        id: built
        active: false
        // The popup is tied to the holder here rather than inside the component, which sees no
        // id of this file. Shown only once built, so the opening waits for the delay like any
        // later one.
        onLoaded: {
            const tip = item as T.ToolTip
            tip.parent = Qt.binding(() => holder.parent)
            tip.text = Qt.binding(() => holder.text)
            tip.visible = Qt.binding(() => holder.shown)
        }
        sourceComponent: T.ToolTip {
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
    }
}
