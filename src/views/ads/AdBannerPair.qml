pragma ComponentBehavior: Bound
import QtQuick
import Quenna

// Up to two banners with pictures: side by side from 700 wide, otherwise stacked. Placements are
// the base followed by "/1" and "/2".
Item {
    id: pair

    property AdService service
    property var items: []
    property string placement
    // Banners are on their way: keep the room of a pair of the usual 1200 × 160, so that what is
    // below does not move down when they arrive.
    property bool reserved: false

    readonly property var shown: AdLayout.bannerItems(items)
    readonly property bool sideBySide: width >= 700 && shown.length >= 2
    readonly property bool reserving: reserved && shown.length === 0
    readonly property bool reservedSideBySide: width >= 700
    readonly property real reservedBannerHeight: (reservedSideBySide ? (width - 12) / 2 : width) * 160 / 1200

    implicitHeight: shown.length > 0 ? grid.implicitHeight
                  : reserving ? (reservedSideBySide ? reservedBannerHeight : 2 * reservedBannerHeight + 10) : 0
    height: implicitHeight
    visible: shown.length > 0 || reserving

    Grid {
        visible: pair.reserving
        width: pair.width
        columns: pair.reservedSideBySide ? 2 : 1
        columnSpacing: 12
        rowSpacing: 10

        Repeater {
            model: pair.reserving ? 2 : 0
            Rectangle {
                width: pair.reservedSideBySide ? (pair.width - 12) / 2 : pair.width
                height: pair.reservedBannerHeight
                radius: 12
                color: Theme.surfaceContainer
            }
        }
    }

    Grid {
        id: grid
        width: pair.width
        columns: pair.sideBySide ? 2 : 1
        columnSpacing: 12
        rowSpacing: 10
        verticalItemAlignment: Grid.AlignTop

        Repeater {
            model: pair.shown
            AdBanner {
                required property int index
                required property adItem modelData
                objectName: "banner" + (index + 1)
                width: pair.sideBySide ? (pair.width - 12) / 2 : pair.width
                service: pair.service
                item: modelData
                placement: pair.placement + "/" + (index + 1)
            }
        }
    }
}
