pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quenna

// One choice from a list, shown as radio rows with optional subtitles. model: items with the
// roles title and subtitle. chosen(index) runs once and the dialog closes.
DialogFrame {
    id: dialog

    property alias model: rows.model
    property int currentIndex: -1
    property string closeText: "关闭"

    signal chosen(int index)

    preferredWidth: 420
    padding: 8

    contentItem: ListView {
        id: rows
        implicitHeight: Math.min(contentHeight, 420)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: rows.contentHeight > rows.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        delegate: SelectableEntry {
            id: row
            required property int index
            required property string title
            required property string subtitle
            readonly property bool current: index === dialog.currentIndex

            width: ListView.view.width
            implicitHeight: subtitle !== "" ? 60 : 48
            text: title
            Accessible.role: Accessible.RadioButton
            Accessible.description: subtitle
            Accessible.checkable: true
            Accessible.checked: current
            onClicked: {
                dialog.close()
                dialog.chosen(index)
            }

            StateLayer {
                entry: row
                tint: Theme.onSurface
                cornerRadius: 12
            }
            FocusRing { entry: row; cornerRadius: 12 }
            Row {
                anchors.fill: parent
                leftPadding: 16
                spacing: 16
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    radius: 10
                    color: "transparent"
                    border.width: 2
                    border.color: row.current ? Theme.primary : Theme.onSurfaceVariant
                    Rectangle {
                        anchors.centerIn: parent
                        width: 10
                        height: 10
                        radius: 5
                        color: Theme.primary
                        visible: row.current
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: row.width - 80
                    Label {
                        width: parent.width
                        text: row.title
                        font.pixelSize: 16
                        color: Theme.onSurface
                        elide: Text.ElideRight
                        Accessible.ignored: true
                    }
                    Label {
                        width: parent.width
                        visible: row.subtitle !== ""
                        text: row.subtitle
                        font.pixelSize: 12
                        color: Theme.onSurfaceVariant
                        elide: Text.ElideRight
                        Accessible.ignored: true
                    }
                }
            }
        }
    }

    footer: Row {
        layoutDirection: Qt.RightToLeft
        rightPadding: 16
        bottomPadding: 16
        TextButton {
            objectName: "closeChoices"
            text: dialog.closeText
            onClicked: dialog.close()
        }
    }
}
