import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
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

        T.ComboBox {
            id: selector
            objectName: "sourceSelector"
            width: sourceBar.compact ? 176 : 208
            height: 42
            model: sourceBar.home.sourceNames
            currentIndex: sourceBar.home.selectedSourceIndex
            displayText: currentIndex >= 0 ? currentText : ""
            enabled: !sourceBar.home.loading
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            Accessible.name: "数据源：" + (currentIndex >= 0 ? currentText : "未选择")
            onActivated: index => sourceBar.home.changeSourceAt(index)

            HoverHandler { cursorShape: selector.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }

            contentItem: Row {
                leftPadding: 14
                spacing: 8
                MaterialIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "swap_horiz"
                    size: 20
                    color: Theme.primary
                    opacity: selector.enabled ? 1 : 0.38
                }
                // The chosen source in bold; before there is one, a muted placeholder in the
                // regular weight, so that the bold face is not loaded for an empty pill
                Label {
                    readonly property bool chosen: selector.currentIndex >= 0
                    objectName: "selectedSource"
                    anchors.verticalCenter: parent.verticalCenter
                    width: selector.width - 80
                    text: chosen ? selector.displayText : "未选择"
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 14
                    font.bold: chosen
                    color: chosen ? Theme.onSurface : Theme.onSurfaceVariant
                    opacity: selector.enabled ? 1 : 0.38
                    Accessible.ignored: true
                }
            }
            indicator: MaterialIcon {
                x: selector.width - width - 12
                anchors.verticalCenter: parent.verticalCenter
                name: "arrow_drop_down"
                size: 22
                color: Theme.onSurfaceVariant
            }
            background: Rectangle {
                radius: height / 2
                color: Theme.surfaceContainerLow
                border.width: 1
                border.color: selector.enabled ? Theme.outline : Theme.outlineVariant
                StateLayer { control: selector; tint: Theme.onSurface; cornerRadius: parent.radius }
                FocusRing { control: selector; cornerRadius: parent.radius }
            }
            delegate: T.ItemDelegate {
                id: option
                required property int index
                required property string modelData
                width: selector.popup.width // qmllint disable unqualified
                implicitHeight: 44
                text: modelData
                hoverEnabled: true
                highlighted: selector.highlightedIndex === index // qmllint disable unqualified
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData
                contentItem: Label {
                    leftPadding: 16
                    rightPadding: 16
                    verticalAlignment: Text.AlignVCenter
                    text: option.modelData
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 14
                    font.bold: option.index === selector.currentIndex // qmllint disable unqualified
                    color: Theme.onSurface
                    Accessible.ignored: true
                }
                background: Rectangle {
                    color: option.highlighted ? Theme.secondaryContainer : "transparent"
                    StateLayer { control: option; tint: Theme.onSurface }
                }
            }
            popup: T.Popup {
                y: selector.height + 4
                width: Math.max(selector.width, 240)
                implicitHeight: Math.min(list.contentHeight + 16, 360)
                padding: 8
                contentItem: ListView {
                    id: list
                    clip: true
                    model: selector.delegateModel
                    currentIndex: selector.highlightedIndex
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                }
                background: Rectangle {
                    radius: 16
                    color: Theme.surfaceContainer
                    border.width: 1
                    border.color: Theme.outlineVariant
                }
            }
        }
        IconButton {
            objectName: "refreshSources"
            width: 52
            height: 42
            variant: "outlined"
            iconName: "refresh"
            iconSize: 20
            toolTip: "刷新"
            enabled: !sourceBar.home.loading
            onClicked: sourceBar.home.bootstrap()
        }
        IconButton {
            objectName: "openNodeDialog"
            width: 52
            height: 42
            variant: "outlined"
            iconName: "hub"
            iconSize: 20
            toolTip: "节点"
            enabled: !sourceBar.home.loading
            onClicked: sourceBar.nodeDialogRequested()
        }
    }
}
