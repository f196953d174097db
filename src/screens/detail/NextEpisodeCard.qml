import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenna

// The count-down to the next episode over the picture: what comes, the seconds left, "立即播放"
// and "取消". When it runs and what the buttons do is NextEpisodeCountdown's.
Rectangle {
    id: card

    required property NextEpisodeCountdown countdown

    objectName: "nextEpisodeCard"
    visible: countdown.active
    width: column.implicitWidth + 40
    height: column.implicitHeight + 32
    radius: 12
    color: "#E6202020"
    Accessible.role: Accessible.AlertMessage
    Accessible.name: "即将播放下一集"

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        spacing: 8
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "即将播放下一集"
            color: "white"
            font.pixelSize: 16
            font.bold: true
        }
        Label {
            objectName: "nextEpisodeSeconds"
            Layout.alignment: Qt.AlignHCenter
            text: card.countdown.secondsText
            color: "#B3FFFFFF"
            font.pixelSize: 13
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            M3Button {
                objectName: "nextEpisodeNow"
                variant: "tonal"
                iconName: "skip_next"
                text: "立即播放"
                onClicked: card.countdown.playNow()
            }
            M3Button {
                objectName: "nextEpisodeCancel"
                variant: "outlined"
                // The card is dark in both themes; the theme's accent would be faint on it.
                accentColor: "white"
                text: "取消"
                onClicked: card.countdown.cancel()
            }
        }
    }
}
