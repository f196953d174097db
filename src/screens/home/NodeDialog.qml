import QtQuick
import Quenna

// The nodes of the selected source to choose from; the first row lets the client choose again.
RadioListDialog {
    required property HomeScreenState home

    objectName: "nodeDialog"
    title: "选择节点"
    preferredWidth: 380
    model: home.nodeChoices
    onChosen: index => home.chooseNode(index - 1)
}
