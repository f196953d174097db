import QtQuick
import Quenna

// The nodes of the selected source to choose from; the first row lets the client choose again.
RadioListDialog {
    required property SourceSwitcher sources

    objectName: "nodeDialog"
    title: "选择节点"
    preferredWidth: 380
    model: sources.nodeChoices
    onChosen: index => sources.chooseNode(index - 1)
}
