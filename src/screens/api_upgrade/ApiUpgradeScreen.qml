import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenna

// Shown instead of the whole home frame while the server speaks another API version.
Page {
    id: screen

    required property AppServices services
    property int clientApiVersion
    property int serverApiVersion
    property string serverVersion
    // The source table, so that another source stays reachable from here.
    property list<string> sourceNames
    property int selectedSourceIndex: -1

    signal retryRequested()

    background: Rectangle { color: Theme.pageBackground }

    ApiUpgradeScreenState {
        id: apiUpgradeScreenState
        services: screen.services
        clientApiVersion: screen.clientApiVersion
        serverApiVersion: screen.serverApiVersion
        serverVersion: screen.serverVersion
        onSourceSwitched: screen.retryRequested()
    }

    header: ToolBar {
        height: 64
        background: Rectangle { color: Theme.surface }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 16
            spacing: 12
            Label {
                Layout.fillWidth: true
                text: "需要升级客户端"
                elide: Text.ElideRight
                font.pixelSize: 20
                font.bold: true
                color: Theme.onSurface
            }
            // Only this source's server moved on: the others may still answer this client.
            PillComboBox {
                id: selector
                objectName: "upgradeSourceSelector"
                Layout.preferredWidth: 208
                visible: screen.sourceNames.length > 1
                model: screen.sourceNames
                currentIndex: screen.selectedSourceIndex
                iconName: "swap_horiz"
                placeholder: "未选择"
                Accessible.name: "数据源：" + (currentIndex >= 0 ? currentText : "未选择")
                onActivated: index => {
                    if (index !== screen.selectedSourceIndex)
                        apiUpgradeScreenState.switchSource(index)
                }
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 64
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(620, parent.width - 48)
            x: (parent.width - width) / 2
            y: 32
            spacing: 14

            MaterialIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "system_update"
                size: 72
                color: Theme.primary
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "服务 API 已升级"
                font.pixelSize: 26
                font.bold: true
                color: Theme.onSurface
            }
            Label {
                objectName: "versionLine"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: apiUpgradeScreenState.versionLine
                font.pixelSize: 15
                color: Theme.onSurface
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                visible: apiUpgradeScreenState.serverVersionLine !== ""
                text: apiUpgradeScreenState.serverVersionLine
                font.pixelSize: 14
                color: Theme.onSurfaceVariant
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "这属于接口结构兼容性升级，不是普通节点故障。旧 API 可能已经或即将停止服务，请安装支持新 API 的客户端版本。"
                font.pixelSize: 14
                lineHeight: 1.3
                color: Theme.onSurfaceVariant
            }
            FilledButton {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                visible: apiUpgradeScreenState.releasePage !== ""
                text: "打开发布页"
                iconName: "open_in_new"
                onClicked: apiUpgradeScreenState.open(apiUpgradeScreenState.releasePage)
            }
            TextButton {
                Layout.alignment: Qt.AlignHCenter
                visible: apiUpgradeScreenState.support !== ""
                text: "联系技术支持"
                iconName: "support_agent"
                onClicked: apiUpgradeScreenState.open(apiUpgradeScreenState.support)
            }
            TextButton {
                objectName: "retryService"
                Layout.alignment: Qt.AlignHCenter
                text: "重新检测服务"
                iconName: "refresh"
                onClicked: screen.retryRequested()
            }
        }
    }
}
