import QtQuick

// A ListView whose header and footer are items rather than components: headerContent and
// footerContent are made with the file that uses the view, and the view shows each in its slot.
// A view component that used that file's ids would be unknown to the linter unless the file were
// bound, and Qt 6.4 cannot make a bound header or footer.
ListView {
    id: view

    property Item headerContent: null
    property Item footerContent: null

    // A header or footer component set over these slots keeps its own item. The casts are tested
    // against null: Qt 6.4's qmlcachegen crashes on the truth of a typed local.
    function fillSlots() {
        const top = view.headerItem as ViewSlot
        if (top !== null)
            top.content = view.headerContent
        const bottom = view.footerItem as ViewSlot
        if (bottom !== null)
            bottom.content = view.footerContent
    }

    header: ViewSlot {}
    footer: ViewSlot {}
    onHeaderItemChanged: fillSlots()
    onFooterItemChanged: fillSlots()
    onHeaderContentChanged: fillSlots()
    onFooterContentChanged: fillSlots()
}
