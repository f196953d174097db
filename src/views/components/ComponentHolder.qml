import QtQuick

// An item made from a component while active and sized as a Loader sizes its item (the item takes
// the holder's width; the holder's implicit size is the item's size). Unlike a Loader it makes the
// item through createObject, the one way Qt 6.4 makes a component bound to the file that wrote
// it, so a bound file may hand in components that use its ids.
Item {
    id: holder

    property Component sourceComponent: null
    property bool active: true
    // The item made, while there is one.
    property Item item: null
    // Changes while the holder is still being made wait for it to be complete.
    property bool complete: false

    implicitWidth: item ? item.implicitWidth : 0
    implicitHeight: item ? item.height : 0

    function rebuild() {
        if (!complete)
            return
        if (item !== null) {
            item.destroy()
            item = null
        }
        if (active && sourceComponent !== null)
            item = sourceComponent.createObject(holder, { width: Qt.binding(() => holder.width) }) as Item
    }

    onActiveChanged: rebuild()
    onSourceComponentChanged: rebuild()
    Component.onCompleted: {
        complete = true
        rebuild()
    }
}
