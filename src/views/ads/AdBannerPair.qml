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

    readonly property var shown: AdLayout.bannerItems(items)
    readonly property bool sideBySide: AdLayout.bannerPairSideBySide(width, shown.length)

    implicitHeight: shown.length > 0 ? grid.implicitHeight : 0
    height: implicitHeight
    visible: shown.length > 0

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
