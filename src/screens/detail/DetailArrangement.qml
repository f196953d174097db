import QtQml

// How the detail screen arranges itself in a window of the given size, in logical pixels: which
// bars it shows, and where the player goes. It only moves things, so it lives with the view.
QtObject {
    required property real width
    required property real height

    // A landscape window whose shorter side is under 600: the player beside a scrolling column.
    readonly property bool landscapePhone: width > height && Math.min(width, height) < 600
    readonly property bool wide: width >= 900 && !landscapePhone
    // At least 768 wide: a centred block with the side column; the player is 16:9 of its column.
    readonly property bool block: !landscapePhone && width >= 768
    readonly property bool titleBar: !landscapePhone
    readonly property bool rail: wide
    readonly property bool bottomBar: !wide && !landscapePhone
    // The player's size in the landscape-phone and narrow arrangements.
    readonly property real playerWidth: landscapePhone ? width * 0.68 : width
    readonly property real playerHeight: landscapePhone ? height : Math.min(width * 9 / 16, height * 0.48)
}
