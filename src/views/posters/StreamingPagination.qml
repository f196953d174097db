import QtQuick
import QtQuick.Controls
import Quenna

// The bar under a paged list: previous, a window of page chips, next, and the summary line. It
// keeps nothing: the owning screen gives the page and loads what pageSelected asks for.
Item {
    id: bar

    property int currentPage: 1
    property int pageCount: 0
    property int totalCount: -1
    property bool busy: false
    property real topInset: 12
    property real bottomInset: 12

    signal pageSelected(int page)

    implicitWidth: parent ? parent.width : 0
    implicitHeight: rules.shown ? content.implicitHeight + topInset + bottomInset : 0
    visible: rules.shown

    StreamingPaginationState {
        id: rules
        currentPage: bar.currentPage
        pageCount: bar.pageCount
        totalCount: bar.totalCount
        busy: bar.busy
        availableWidth: bar.width
    }

    // Built only while it is shown: hidden, its buttons and summary would still be laid out and
    // drawn on the first frame of every screen that holds a bar
    Loader {
        id: content
        y: bar.topInset
        width: bar.width
        active: rules.shown
        sourceComponent: Column {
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
                    enabled: rules.previousEnabled // qmllint disable unqualified
                    onClicked: bar.pageSelected(rules.page - 1) // qmllint disable unqualified
                }
                Repeater {
                    model: rules.chips // qmllint disable unqualified
                    // A slot as tall as the arrow buttons, the chip centred in it: the flow puts
                    // each item at the top of its line.
                    Item {
                        id: slot
                        required property pageChip modelData
                        implicitWidth: chip.implicitWidth
                        implicitHeight: previousButton.implicitHeight // qmllint disable unqualified
                        ChoiceChip {
                            id: chip
                            objectName: "pageChip" + slot.modelData.number
                            anchors.verticalCenter: parent.verticalCenter
                            text: String(slot.modelData.number)
                            selected: slot.modelData.selected
                            enabled: slot.modelData.enabled
                            onClicked: bar.pageSelected(slot.modelData.number) // qmllint disable unqualified
                        }
                    }
                }
                IconButton {
                    objectName: "nextPage"
                    variant: "tonal"
                    iconName: "chevron_right"
                    toolTip: "下一页"
                    enabled: rules.nextEnabled // qmllint disable unqualified
                    onClicked: bar.pageSelected(rules.page + 1) // qmllint disable unqualified
                }
            }
            Label {
                objectName: "paginationSummary"
                anchors.horizontalCenter: parent.horizontalCenter
                text: rules.summary // qmllint disable unqualified
                font.pixelSize: 12
                color: Theme.onSurfaceVariant
            }
        }
    }
}
