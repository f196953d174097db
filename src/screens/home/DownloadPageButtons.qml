pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quenna

// The download page buttons of the update and recovery panels: the first filled, the others
// outlined, or a notice when no download page is configured. The panel stays open on a press.
Column {
    id: buttons

    required property SettingsState settings

    spacing: 8

    Label {
        objectName: "downloadPagesMissing"
        visible: buttons.settings.downloadPagesMissingText !== ""
        width: parent.width
        text: buttons.settings.downloadPagesMissingText
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: Theme.error
    }

    Repeater {
        model: buttons.settings.downloadButtonLabels
        M3Button {
            required property int index
            required property string modelData
            objectName: "downloadPage" + index
            width: buttons.width
            variant: index === 0 ? "filled" : "outlined"
            iconName: "open_in_new"
            text: modelData
            onClicked: buttons.settings.openDownloadPage(index)
        }
    }
}
