import QtQuick

// A page built the first time it is shown and kept from then on, so that it keeps its scroll
// position and what it has loaded, while start-up builds only what it shows.
Loader {
    property bool shown: false

    active: false
    onShownChanged: if (shown) active = true
    Component.onCompleted: if (shown) active = true
}
