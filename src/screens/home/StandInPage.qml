import QtQuick
import QtQuick.Controls
import Quenna

// A plain page naming what was asked for, pushed where a screen is not built yet; the back
// control closes it.
Page {
    id: page

    property AppServices services
    property string heading
    property string message
    property string keyword
    property var navigate

    background: Rectangle { color: Theme.pageBackground }

    header: Item {
        height: 62
        IconButton {
            objectName: "backButton"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            iconName: "arrow_back"
            toolTip: "返回"
            onClicked: page.StackView.view.pop()
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            x: 64
            width: parent.width - 80
            text: page.heading
            elide: Text.ElideRight
            font.pixelSize: 20
            font.bold: true
            color: Theme.onSurface
        }
    }

    Label {
        objectName: "standInMessage"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 48)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        text: page.message
        font.pixelSize: 18
        color: Theme.onSurfaceVariant
    }

    Shortcut {
        sequences: ["Esc", "Alt+Left"]
        onActivated: page.StackView.view.pop()
    }
}
