import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenna

// Shown while the last load failed: a fixed hint (the failure itself is not shown) and "刷新".
Rectangle {
    id: banner

    signal refresh()

    implicitHeight: row.implicitHeight + 16
    radius: 12
    color: Theme.errorContainer

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 6
        spacing: 10
        MaterialIcon {
            name: "cloud_off"
            size: 20
            color: Theme.onErrorContainer
        }
        Label {
            objectName: "serviceBannerText"
            Layout.fillWidth: true
            text: "服务暂不可用。请刷新；持续失败请到 设置 → 恢复服务。"
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: Theme.onErrorContainer
        }
        TextButton {
            objectName: "serviceBannerRefresh"
            text: "刷新"
            accentColor: Theme.onErrorContainer
            onClicked: banner.refresh()
        }
    }
}
