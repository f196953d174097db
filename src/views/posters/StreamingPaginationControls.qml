pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Quenna

// What a StreamingPagination shows while it is shown: previous, a window of page chips, next, and
// the summary line, all read from the bar's rules. A chip or an arrow asks for its page through
// pageSelected; the bar passes it on.
Column {
    id: controlsColumn

    required property StreamingPaginationState rules

    signal pageSelected(int page)

    spacing: 6

    Flow {
        id: controls
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitControlsWidth, parent.width)
        readonly property real implicitControlsWidth: {
            let total = 0
            for (let i = 0; i < children.length; ++i)
                if (children[i].visible)
                    total += children[i].implicitWidth + spacing
            return Math.max(total - spacing, 0)
        }
        spacing: 6

        IconButton {
            id: previousButton
            objectName: "previousPage"
            variant: "tonal"
            iconName: "chevron_left"
            toolTip: "上一页"
            enabled: controlsColumn.rules.previousEnabled
            onClicked: controlsColumn.pageSelected(controlsColumn.rules.page - 1)
        }
        Repeater {
            model: controlsColumn.rules.chips
            // A slot as tall as the arrow buttons, the chip centred in it: the flow puts each item
            // at the top of its line.
            Item {
                id: slot
                required property pageChip modelData
                implicitWidth: chip.implicitWidth
                implicitHeight: previousButton.implicitHeight
                ChoiceChip {
                    id: chip
                    objectName: "pageChip" + slot.modelData.number
                    anchors.verticalCenter: parent.verticalCenter
                    text: String(slot.modelData.number)
                    selected: slot.modelData.selected
                    enabled: slot.modelData.enabled
                    onClicked: controlsColumn.pageSelected(slot.modelData.number)
                }
            }
        }
        IconButton {
            objectName: "nextPage"
            variant: "tonal"
            iconName: "chevron_right"
            toolTip: "下一页"
            enabled: controlsColumn.rules.nextEnabled
            onClicked: controlsColumn.pageSelected(controlsColumn.rules.page + 1)
        }
    }
    Label {
        objectName: "paginationSummary"
        anchors.horizontalCenter: parent.horizontalCenter
        text: controlsColumn.rules.summary
        font.pixelSize: 12
        color: Theme.onSurfaceVariant
    }
}
