import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quenna

// One tile of the settings destination: a card that is one button, an icon over a bold label, and
// the attention dot at the icon's corner.
T.Button {
    id: tile

    property string iconName
    property bool attention: false

    padding: 16
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: attention ? "有新内容" : ""
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    HoverHandler { cursorShape: tile.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }

    contentItem: Item {
        Column {
            anchors.centerIn: parent
            width: parent.width
            spacing: 12
            opacity: tile.enabled ? 1 : 0.38

            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 34
                height: 34
                MaterialIcon {
                    name: tile.iconName
                    size: 34
                    color: Theme.primary
                }
                AttentionDot {
                    objectName: "tileAttention"
                    visible: tile.attention
                    width: 9
                    height: 9
                    radius: 4.5
                    y: -4
                    x: parent.width + 5 - width
                }
            }
            Label {
                width: parent.width
                text: tile.text
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 14
                font.bold: true
                color: Theme.onSurface
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
    }

    background: Card {
        StateLayer { control: tile; tint: Theme.primary; cornerRadius: Theme.cardRadius }
        FocusRing { control: tile; cornerRadius: Theme.cardRadius }
    }
}
