import QtQuick
import QtQuick.Controls
import Quenna

// What a list shows when it has nothing: an icon, what that means, what to do about it, and the
// action that does it when there is one. Screen readers read the lines, then reach the action.
Column {
    id: root

    property string iconName: "inbox"
    property string text
    property string hint
    property string actionText
    property string actionIcon
    readonly property alias actionButton: action

    signal actionTriggered()

    spacing: 8

    MaterialIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        name: root.iconName
        size: 48
        color: Theme.onSurfaceVariant
    }
    Label {
        objectName: "emptyText"
        width: root.width
        text: root.text
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pixelSize: 16
        color: Theme.onSurface
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Label {
        objectName: "emptyHint"
        width: root.width
        visible: text !== ""
        text: root.hint
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: Theme.onSurfaceVariant
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Item { width: 1; height: 4; visible: action.visible }
    TonalButton {
        id: action
        objectName: "emptyAction"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: root.actionText !== ""
        text: root.actionText
        iconName: root.actionIcon
        onClicked: root.actionTriggered()
    }
}
