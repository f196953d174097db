import QtQuick
import QtQuick.Templates as T
import QtQuick.Window
import Quenna

// Makes an ad view one button: the whole area takes clicks and opens the ad with its placement
// and the window's size. Controls inside that handle their own clicks keep them.
T.AbstractButton {
    id: ad

    property AdService service
    property adItem item
    property string placement

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    padding: 0

    Accessible.role: Accessible.Button
    Accessible.name: AdLayout.accessibleName(item)
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    onClicked: {
        if (service && Window.window)
            service.openAdFromView(item, placement, Window.window.height, Window.window.width)
    }

    HoverHandler { cursorShape: Qt.PointingHandCursor }

    background: Item {
        FocusRing { control: ad; cornerRadius: 12 }
    }
}
