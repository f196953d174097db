import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quenna

// A single-line search box 44 high: the hint inside, a clear button while it holds text and a
// search button; Enter searches too.
T.TextField {
    id: field

    property string clearToolTip: "清空"
    property string searchToolTip: "搜索"
    property bool searchEnabled: true

    signal submitted(string text)
    signal cleared()

    implicitWidth: 240
    implicitHeight: 44
    leftPadding: 16
    rightPadding: 8 + (clearButton.visible ? clearButton.width : 0) + searchButton.width + 4
    verticalAlignment: TextInput.AlignVCenter
    font.pixelSize: 14
    color: Theme.onSurface
    selectionColor: Theme.primaryContainer
    selectedTextColor: Theme.onPrimaryContainer
    placeholderTextColor: Theme.onSurfaceVariant
    selectByMouse: true
    hoverEnabled: true

    Accessible.role: Accessible.EditableText
    Accessible.name: placeholderText
    Accessible.description: text

    onAccepted: submitted(text)

    Label {
        x: field.leftPadding
        width: field.width - field.leftPadding - field.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        text: field.placeholderText
        font: field.font
        color: field.placeholderTextColor
        elide: Text.ElideRight
        visible: field.length === 0 && !field.preeditText
        Accessible.ignored: true
    }

    IconButton {
        id: clearButton
        anchors.right: searchButton.left
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 32
        iconSize: 18
        iconName: "close"
        toolTip: field.clearToolTip
        visible: field.length > 0
        focusPolicy: Qt.TabFocus
        onClicked: {
            field.clear()
            field.cleared()
            field.forceActiveFocus()
        }
    }
    IconButton {
        id: searchButton
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 32
        iconSize: 20
        iconName: "search"
        toolTip: field.searchToolTip
        enabled: field.searchEnabled
        focusPolicy: Qt.TabFocus
        onClicked: field.submitted(field.text)
    }

    background: Rectangle {
        implicitHeight: 44
        radius: Theme.textFieldRadius
        color: Theme.textFieldFill
        border.width: field.activeFocus ? Theme.textFieldFocusWidth : 1
        border.color: field.activeFocus ? Theme.textFieldFocusBorder
            : field.hovered ? Theme.outline : Theme.textFieldBorder
    }
}
