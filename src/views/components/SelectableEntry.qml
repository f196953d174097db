import QtQuick
import Quenna

// A pressable entry that is one of a set — a navigation destination or a radio row — and must
// reach assistive technology with that role. Qt Quick's button templates overwrite any declared
// role with "push button" (or "check box") when accessibility comes up, and screen readers keep
// the first role they read, so this is a plain item with the button's behaviour: a tap, Enter,
// Return or Space, or the accessibility press action emits clicked(); hover, press and keyboard
// focus are exposed for the state layer and the focus ring.
Item {
    id: entry

    property string text
    readonly property alias hovered: hover.hovered
    readonly property bool pressed: tap.pressed || keyPressed
    // Focus reaches an entry only from the keyboard (a tap does not take it), so every focus
    // is shown.
    readonly property bool visualFocus: activeFocus
    property bool keyPressed: false

    signal clicked()

    activeFocusOnTab: true
    Accessible.name: text
    Accessible.focusable: true
    Accessible.onPressAction: entry.clicked()

    Keys.onPressed: event => {
        if (event.isAutoRepeat)
            return
        if (event.key === Qt.Key_Space) {
            entry.keyPressed = true
            event.accepted = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            entry.clicked()
        }
    }
    Keys.onReleased: event => {
        if (event.key !== Qt.Key_Space || event.isAutoRepeat || !entry.keyPressed)
            return
        entry.keyPressed = false
        event.accepted = true
        entry.clicked()
    }
    onActiveFocusChanged: if (!activeFocus) keyPressed = false

    HoverHandler {
        id: hover
        enabled: entry.enabled
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        id: tap
        enabled: entry.enabled
        onTapped: entry.clicked()
    }
}
