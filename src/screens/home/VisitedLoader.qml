import QtQuick
import Quenna

// A page (or dialog) compiled and built the first time it is shown and kept from then on, so that
// it keeps its scroll position and what it has loaded, while start-up compiles and builds only
// what it shows. The page is named by its type and made from the module's file of that type: a
// Component of the type written in the file that holds the loader would be compiled with that
// file, at start-up.
Loader {
    property bool shown: false
    // The page's type and its initial (required) properties; without a type, sourceComponent.
    property string pageType
    property var pageProperties: ({})

    function build() {
        if (active)
            return
        if (pageType !== "")
            setSource(ModuleTypes.url(pageType), pageProperties)
        active = true
    }

    active: false
    onShownChanged: if (shown) build()
    Component.onCompleted: if (shown) build()
}
