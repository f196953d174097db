import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenna

// The page shown until the browsing screens take over.
Item {
    id: page

    required property AppServices services

    StartPageState {
        id: startPageState
        services: page.services
    }

    Card {
        anchors.centerIn: parent
        width: 520
        height: content.implicitHeight + 64

        ColumnLayout {
            id: content
            anchors.centerIn: parent
            width: parent.width - 64
            spacing: 16

            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "欢迎使用 Quenna"
                font.pixelSize: 28
                font.bold: true
                color: Theme.onSurface
            }
            Label {
                objectName: "statusLine"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: startPageState.status
                font.pixelSize: 16
                color: Theme.onSurfaceVariant
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 12
                FilledButton {
                    objectName: "checkServiceButton"
                    text: "检测服务"
                    iconName: "wifi_tethering"
                    enabled: !startPageState.busy
                    onClicked: startPageState.checkService()
                }
                TonalButton {
                    objectName: "themeToggle"
                    text: Theme.dark ? "切换到浅色主题" : "切换到深色主题"
                    iconName: Theme.dark ? "light_mode" : "dark_mode"
                    onClicked: page.services.app.toggleTheme()
                }
                ProgressRing {
                    Layout.preferredWidth: 24
                    Layout.preferredHeight: 24
                    visible: startPageState.busy
                }
            }
        }
    }
}
