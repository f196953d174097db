import QtQuick
import Quenna

// The bar under a paged list: previous, a window of page chips, next, and the summary line. It
// keeps nothing: the owning screen gives the page and loads what pageSelected asks for.
Item {
    id: bar

    property int currentPage: 1
    property int pageCount: 0
    property int totalCount: -1
    property bool busy: false
    property real topInset: 12
    property real bottomInset: 12

    signal pageSelected(int page)

    implicitWidth: parent ? parent.width : 0
    implicitHeight: rules.shown ? content.implicitHeight + topInset + bottomInset : 0
    visible: rules.shown

    StreamingPaginationState {
        id: rules
        currentPage: bar.currentPage
        pageCount: bar.pageCount
        totalCount: bar.totalCount
        busy: bar.busy
        availableWidth: bar.width
    }

    // Built only while it is shown: hidden, its buttons and summary would still be laid out and
    // drawn on the first frame of every screen that holds a bar. The controls are a file of their
    // own, handed the rules as they are made: a component written here would use this file's ids,
    // which only a bound component may do, and Qt 6.4's Loader cannot make a bound one.
    Loader {
        id: content
        y: bar.topInset
        width: bar.width
        active: rules.shown
        Component.onCompleted: setSource(ModuleTypes.url("StreamingPaginationControls"), {rules: rules})
        onLoaded: (item as StreamingPaginationControls).pageSelected.connect(bar.pageSelected)
    }
}
