import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenna

// The settings destination: service status, appearance, nodes and the version.
Flickable {
    id: page

    required property AppServices services
    required property HomeScreenState home

    signal nodeDialogRequested()

    contentHeight: column.implicitHeight + 22 + 90
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {}

    ColumnLayout {
        id: column
        x: 20
        y: 22
        width: page.width - 40
        spacing: 12

        Label {
            text: "设置"
            font.pixelSize: 24
            font.bold: true
            color: Theme.onSurface
        }
        RowLayout {
            spacing: 8
            ProgressRing {
                implicitWidth: 18
                implicitHeight: 18
                visible: page.home.settingsBusy
            }
            Label {
                objectName: "settingsStatus"
                text: page.home.statusText
                font.pixelSize: 14
                color: Theme.onSurfaceVariant
            }
        }
        Label {
            Layout.topMargin: 8
            text: "外观"
            font.pixelSize: 16
            font.bold: true
            color: Theme.onSurface
        }
        Flow {
            Layout.fillWidth: true
            spacing: 9
            Repeater {
                model: ListModel {
                    ListElement { mode: "system"; label: "跟随系统" }
                    ListElement { mode: "light"; label: "浅色模式" }
                    ListElement { mode: "dark"; label: "深色模式" }
                }
                ChoiceChip {
                    required property string mode
                    required property string label
                    text: label
                    selected: page.services.app.themeMode === mode // qmllint disable unqualified
                    onClicked: page.services.app.setThemeMode(mode) // qmllint disable unqualified
                }
            }
        }
        Label {
            Layout.topMargin: 8
            text: "节点"
            font.pixelSize: 16
            font.bold: true
            color: Theme.onSurface
        }
        OutlinedPillButton {
            text: "选择节点"
            iconName: "hub"
            enabled: !page.home.loading
            onClicked: page.nodeDialogRequested()
        }
        Label {
            Layout.topMargin: 24
            text: page.home.versionLabel
            font.pixelSize: 13
            color: Theme.onSurfaceVariant
        }
    }
}
