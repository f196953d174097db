import QtQuick
import QtQuick.Controls
import Quenna

// The small dark pill over a poster's corner: an icon and a short text.
Rectangle {
    id: badge

    property string iconName
    property string text

    implicitWidth: row.implicitWidth + 14
    implicitHeight: row.implicitHeight + 8
    width: implicitWidth
    height: implicitHeight
    radius: 7
    color: Qt.rgba(0, 0, 0, 0.76)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        MaterialIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: badge.iconName !== ""
            name: badge.iconName
            size: 13
            color: "white"
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: badge.text
            font.pixelSize: 11
            font.weight: Font.DemiBold
            lineHeight: 1.0
            color: "white"
        }
    }
}
