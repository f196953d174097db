import QtQuick
import QtQuick.Controls
import Quenna

// The row above the home grid: the source selector, refresh and the node dialog. Compact below
// 520 logical pixels.
Flickable {
    id: sourceBar

    required property HomeScreenState home
    readonly property bool compact: width < 520
    readonly property real gap: compact ? 6 : 10

    signal nodeDialogRequested()

    height: 60
    contentWidth: row.width + 32
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Row {
        id: row
        x: 16
        y: 10
        spacing: sourceBar.gap

        PillComboBox {
            id: selector
            objectName: "sourceSelector"
            width: sourceBar.compact ? 176 : 208
            model: sourceBar.home.sources.sourceNames
            currentIndex: sourceBar.home.sources.selectedSourceIndex
            enabled: !sourceBar.home.catalog.loading
            iconName: "swap_horiz"
            placeholder: "未选择"
            Accessible.name: "数据源：" + (currentIndex >= 0 ? currentText : "未选择")
            onActivated: index => sourceBar.home.sources.changeSourceAt(index)
        }
        IconButton {
            objectName: "refreshSources"
            width: 52
            height: 42
            variant: "outlined"
            iconName: "refresh"
            iconSize: 20
            toolTip: "刷新"
            enabled: !sourceBar.home.catalog.loading
            onClicked: sourceBar.home.startup.bootstrap()
        }
        IconButton {
            objectName: "openNodeDialog"
            width: 52
            height: 42
            variant: "outlined"
            iconName: "hub"
            iconSize: 20
            toolTip: "节点"
            enabled: !sourceBar.home.catalog.loading
            onClicked: sourceBar.nodeDialogRequested()
        }
    }
}
