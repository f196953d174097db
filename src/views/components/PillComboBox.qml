pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quenna

// A pill-shaped drop-down list of texts: an optional leading icon, the chosen text in bold (or a
// muted placeholder before there is a choice) and a themed pop-up list that only makes the rows
// it shows, so that it stays quick with hundreds of entries.
T.ComboBox {
    id: control

    property string iconName
    property string placeholder

    height: 42
    displayText: currentIndex >= 0 ? currentText : ""
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    HoverHandler { cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }

    contentItem: Row {
        leftPadding: control.iconName === "" ? 16 : 14
        spacing: 8
        MaterialIcon {
            visible: control.iconName !== ""
            anchors.verticalCenter: parent.verticalCenter
            name: control.iconName
            size: 20
            color: Theme.primary
            opacity: control.enabled ? 1 : 0.38
        }
        // The chosen text in bold; before there is one, a muted placeholder in the regular
        // weight, so that the bold face is not loaded for an empty pill.
        Label {
            readonly property bool chosen: control.currentIndex >= 0
            objectName: "comboText"
            anchors.verticalCenter: parent.verticalCenter
            width: control.width - (control.iconName === "" ? 52 : 80)
            text: chosen ? control.displayText : control.placeholder
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 14
            font.bold: chosen
            color: chosen ? Theme.onSurface : Theme.onSurfaceVariant
            opacity: control.enabled ? 1 : 0.38
            Accessible.ignored: true
        }
    }
    indicator: MaterialIcon {
        x: control.width - width - 12
        anchors.verticalCenter: parent.verticalCenter
        name: "arrow_drop_down"
        size: 22
        color: Theme.onSurfaceVariant
    }
    background: Rectangle {
        radius: height / 2
        color: Theme.surfaceContainerLow
        border.width: 1
        border.color: control.enabled ? Theme.outline : Theme.outlineVariant
        StateLayer { control: control; tint: Theme.onSurface; cornerRadius: parent.radius }
        FocusRing { control: control; cornerRadius: parent.radius }
    }
    delegate: T.ItemDelegate {
        id: option
        required property int index
        required property string modelData
        width: ListView.view ? ListView.view.width : implicitWidth
        implicitHeight: 44
        text: modelData
        hoverEnabled: true
        highlighted: control.highlightedIndex === index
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
            font.bold: option.index === control.currentIndex
            color: Theme.onSurface
            Accessible.ignored: true
        }
        background: Rectangle {
            color: option.highlighted ? Theme.secondaryContainer : "transparent"
            StateLayer { control: option; tint: Theme.onSurface }
        }
    }
    popup: T.Popup {
        y: control.height + 4
        width: Math.max(control.width, 240)
        implicitHeight: Math.min(list.contentHeight + 16, 360)
        padding: 8
        contentItem: ListView {
            id: list
            clip: true
            model: control.delegateModel
            currentIndex: control.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds
            highlightMoveDuration: 0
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
