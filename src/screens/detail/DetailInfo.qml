pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenna

// The detail screen's information panel: the title with its favorite and report buttons, the
// episode playing, the type line, the filter links, the play id, the synopsis and the episodes; a
// placeholder from the opening list's card while the detail loads.
ColumnLayout {
    id: panel

    required property DetailScreenState detail
    // The landscape phone's narrow column keeps the texts shorter.
    property bool compact: false

    signal reportRequested()
    // An episode was chosen with a click: the keys should go back to the player.
    signal episodeChosen()

    spacing: 10

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Label {
            Layout.fillWidth: true
            text: panel.detail.videoName
            font.pixelSize: 24
            font.bold: true
            color: Theme.onSurface
            wrapMode: Text.Wrap
            maximumLineCount: panel.compact ? 4 : 6
            elide: Text.ElideRight
        }
        M3Button {
            objectName: "favoriteButton"
            visible: panel.detail.detailLoaded
            variant: panel.detail.actions.isFavorite ? "tonal" : "outlined"
            iconName: panel.detail.actions.isFavorite ? "favorite" : "favorite_border"
            text: panel.detail.actions.favoriteText
            onClicked: panel.detail.actions.toggleFavorite()
        }
        M3Button {
            objectName: "reportButton"
            visible: panel.detail.detailLoaded
            variant: "outlined"
            iconName: "flag"
            text: "报错"
            onClicked: panel.reportRequested()
        }
    }
    // The episode playing, so that it is named near the player after a choice far below.
    Label {
        objectName: "playingEpisode"
        visible: text !== ""
        text: panel.detail.episodes.playingLine
        elide: Text.ElideRight
        Layout.fillWidth: true
        color: Theme.primary
    }
    Label {
        text: panel.detail.detailLoaded ? panel.detail.typeLine : panel.detail.placeholderLine
        visible: text !== ""
        color: Theme.onSurfaceVariant
    }
    Flow {
        Layout.fillWidth: true
        visible: panel.detail.actions.filterLinks.count > 0
        spacing: 8
        Repeater {
            model: panel.detail.actions.filterLinks
            ActionChip {
                required property string kind
                required iconName
                required property string value
                text: value
                onClicked: panel.detail.actions.openFilter(kind, value)
            }
        }
    }
    RowLayout {
        visible: panel.detail.cloudText !== ""
        spacing: 6
        MaterialIcon { name: "cloud"; size: 18; color: Theme.primary }
        Label { text: panel.detail.cloudText; color: Theme.onSurface }
    }
    Label {
        visible: panel.detail.hasContent
        text: "简介"
        font.pixelSize: 18
        font.bold: true
        color: Theme.onSurface
    }
    Label {
        Layout.fillWidth: true
        visible: panel.detail.hasContent
        text: panel.detail.content
        wrapMode: Text.Wrap
        maximumLineCount: panel.compact ? 8 : 12
        elide: Text.ElideRight
        color: Theme.onSurfaceVariant
    }
    RowLayout {
        Layout.fillWidth: true
        visible: panel.detail.episodes.episodeCount >= 2
        spacing: 12
        Label {
            text: "选集"
            font.pixelSize: 18
            font.bold: true
            color: Theme.onSurface
        }
        // Long series are shown a hundred episodes at a time.
        PillComboBox {
            objectName: "episodeRange"
            visible: panel.detail.episodes.rangeLabels.length > 1
            Layout.preferredWidth: 176
            model: panel.detail.episodes.rangeLabels
            currentIndex: panel.detail.episodes.range
            iconName: "format_list_numbered"
            Accessible.name: "选集范围：" + currentText
            onActivated: index => { panel.detail.episodes.range = index }
        }
    }
    Flow {
        Layout.fillWidth: true
        visible: panel.detail.episodes.episodeCount >= 2
        spacing: 8
        Repeater {
            model: panel.detail.episodes.names
            ChoiceChip {
                required property string modelData
                required property int index
                text: modelData
                selected: index === panel.detail.episodes.selected
                onClicked: {
                    panel.detail.playback.openEpisode(panel.detail.episodes.firstIndex + index)
                    // The keys go to the player again: Space pauses the new episode.
                    panel.episodeChosen()
                }
            }
        }
    }
}
