import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quenna

// A row of a settings panel that is one button: a leading icon, the label, a trailing icon.
T.Button {
    id: row

    property string iconName
    property string trailingIconName
    property color trailingColor: Theme.onSurfaceVariant

    implicitHeight: 52
    leftPadding: 24
    rightPadding: 24
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    Accessible.role: Accessible.Button
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    HoverHandler { cursorShape: Qt.PointingHandCursor }

    contentItem: Item {
        MaterialIcon {
            id: leading
            anchors.verticalCenter: parent.verticalCenter
            name: row.iconName
            size: 24
            color: Theme.onSurfaceVariant
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: leading.right
            anchors.leftMargin: 16
            anchors.right: trailing.left
            anchors.rightMargin: 16
            text: row.text
            font.pixelSize: 16
            color: Theme.onSurface
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        MaterialIcon {
            id: trailing
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            visible: row.trailingIconName !== ""
            name: row.trailingIconName
            size: 22
            color: row.trailingColor
        }
    }

    background: Item {
        StateLayer { control: row; tint: Theme.onSurface }
        FocusRing { control: row; anchors.margins: 0 }
    }
}
