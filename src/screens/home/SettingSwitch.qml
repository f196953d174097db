import QtQuick
import QtQuick.Controls
import Quenna

// One switch of the settings page: its label on a row of the page's surface, the switch at the
// right end. The row's owner stores the choice when the switch is toggled.
Rectangle {
    id: row

    required property string text
    required property bool checked
    signal toggled(bool checked)

    height: 56
    radius: 14
    color: Theme.surfaceContainerHigh

    Label {
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - toggle.width - 40
        text: row.text
        elide: Text.ElideRight
        font.pixelSize: 14
        color: Theme.onSurface
        Accessible.ignored: true
    }
    Switch {
        id: toggle
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        checked: row.checked
        Accessible.name: row.text
        onToggled: row.toggled(checked)
        // The theme's track and handle: the toolkit's own track vanishes on this surface.
        indicator: Rectangle {
            implicitWidth: 52
            implicitHeight: 32
            x: toggle.leftPadding
            y: (toggle.height - height) / 2
            radius: 16
            color: toggle.checked ? Theme.primary : Theme.surfaceContainerHighest
            border.width: toggle.checked ? 0 : 2
            border.color: Theme.outline
            Rectangle {
                readonly property real side: toggle.checked ? 24 : 16
                width: side
                height: side
                radius: side / 2
                x: toggle.checked ? parent.width - width - 4 : 8
                anchors.verticalCenter: parent.verticalCenter
                color: toggle.checked ? Theme.onPrimary : Theme.outline
                Behavior on x { NumberAnimation { duration: 120 } }
            }
            FocusRing { control: toggle; cornerRadius: 16 }
        }
    }
}
