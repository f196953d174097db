import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenna

// The list of every keyboard shortcut, by section, as KeyboardShortcuts holds it. Opened with "?".
AdaptivePanel {
    id: panel
    objectName: "shortcutsPanel"
    title: "键盘快捷键"
    content: Column {
        leftPadding: 24
        rightPadding: 24
        bottomPadding: 8
        spacing: 6
        Repeater {
            model: KeyboardShortcuts
            Column {
                id: entry
                required property string group
                required property bool firstInGroup
                required property string keys
                required property string description
                width: parent ? parent.width - 48 : 0
                spacing: 6
                Label {
                    visible: entry.firstInGroup
                    topPadding: 8
                    text: entry.group
                    font.pixelSize: 15
                    font.bold: true
                    color: Theme.primary
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                RowLayout {
                    width: parent.width
                    spacing: 16
                    Accessible.role: Accessible.StaticText
                    Accessible.name: entry.keys + "：" + entry.description
                    Label {
                        Layout.preferredWidth: 150
                        text: entry.keys
                        font.pixelSize: 14
                        font.bold: true
                        color: Theme.onSurface
                        wrapMode: Text.Wrap
                        Accessible.ignored: true
                    }
                    Label {
                        Layout.fillWidth: true
                        text: entry.description
                        font.pixelSize: 14
                        color: Theme.onSurfaceVariant
                        wrapMode: Text.Wrap
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
