import QtQuick
import QtQuick.Controls

// The small "广告" label over an ad's corner.
Rectangle {
    id: badge

    property string text: "广告"

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 6
    width: implicitWidth
    height: implicitHeight
    radius: 5
    color: Qt.rgba(0, 0, 0, 0.62)

    Label {
        id: label
        anchors.centerIn: parent
        text: badge.text
        font.pixelSize: 10
        font.bold: true
        color: "white"
    }
}
