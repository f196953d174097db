import QtQuick

// A page (or dialog) compiled and built the first time it is shown and kept from then on, so that
// it keeps its scroll position and what it has loaded, while start-up compiles and builds only
// what it shows.
Loader {
    property bool shown: false
    // The page's file and its initial (required) properties; without a file, sourceComponent.
    property url page
    property var pageProperties: ({})

    function build() {
        if (active)
            return
        if (String(page) !== "")
            setSource(page, pageProperties)
        active = true
    }

    active: false
    onShownChanged: if (shown) build()
    Component.onCompleted: if (shown) build()
}
