import QtQuick
import QtQuick.Controls
import Quenna

// A row of a settings panel that is one button: a leading icon, the label, a trailing icon. A row
// that is one of a set of choices sets its role to a radio button and its checked state.
SelectableEntry {
    id: row

    property string iconName
    property string trailingIconName
    property color trailingColor: Theme.onSurfaceVariant

    implicitHeight: 52
    Accessible.role: Accessible.Button

    StateLayer {
        entry: row
        tint: Theme.onSurface
    }
    FocusRing { entry: row; anchors.margins: 0 }

    Item {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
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
}
