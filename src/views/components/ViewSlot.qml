import QtQuick

// The header or footer of a FramedListView or FramedGridView: it holds an item made with the file
// that uses the view, sized to that item. The view's own component makes only this holder and
// names nothing outside itself, so the item inside may use every id of the file it is written in.
Item {
    id: slot

    property Item content: null

    width: content ? content.x + content.width : 0
    height: content ? content.y + content.height : 0

    onContentChanged: {
        if (content)
            content.parent = slot
    }
}
