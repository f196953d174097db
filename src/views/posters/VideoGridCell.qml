import QtQuick
import QtQuick.Templates as T

// One cell of a video grid: holds the card shown in it (a title or an ad) and hands it the focus
// when the keyboard moves there, with the ring showing as for Tab.
Item {
    id: cell

    property T.Control card: null

    signal cardFocused()

    // Whether the card took the focus (an ad still without its picture cannot).
    function takeFocus() {
        if (!card || !card.visible || !card.enabled)
            return false
        card.forceActiveFocus(Qt.TabFocusReason)
        return card.activeFocus
    }

    Connections {
        target: cell.card
        function onActiveFocusChanged() {
            if (cell.card.activeFocus)
                cell.cardFocused()
        }
    }
}
