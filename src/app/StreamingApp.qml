import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The application frame. Until the home screen exists it shows a placeholder with the theme switch.
ApplicationWindow {
    id: window
    objectName: "mainWindow"
    title: streamingApp.title
    width: 1280
    height: 800
    minimumWidth: 1024
    minimumHeight: 600
    visible: false // the runner shows it once its frame is restored

    readonly property var theme: streamingApp.theme

    color: theme.pageBackground
    Behavior on color { ColorAnimation { duration: streamingApp.themeAnimationMs } }

    Rectangle {
        anchors.centerIn: parent
        width: 480
        height: 260
        radius: window.theme.cardRadius
        color: window.theme.cardColor
        border.color: window.theme.cardBorderColor
        border.width: window.theme.cardBorderWidth
        Behavior on color { ColorAnimation { duration: streamingApp.themeAnimationMs } }

        ColumnLayout {
            anchors.centerIn: parent
            spacing: 16

            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "欢迎使用 Quenna"
                font.pixelSize: 28
                font.bold: true
                color: window.theme.onSurface
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "影视内容即将呈现，请稍候"
                font.pixelSize: 16
                color: window.theme.onSurfaceVariant
            }
            Button {
                objectName: "themeToggle"
                Layout.alignment: Qt.AlignHCenter
                text: streamingApp.dark ? "切换到浅色主题" : "切换到深色主题"
                onClicked: streamingApp.toggleTheme()
                contentItem: Label {
                    text: parent.text
                    color: window.theme.onPrimary
                    horizontalAlignment: Text.AlignHCenter
                }
                background: Rectangle {
                    radius: window.theme.filledButtonRadius
                    color: window.theme.primary
                    implicitWidth: 180
                    implicitHeight: 40
                }
            }
        }
    }
}
