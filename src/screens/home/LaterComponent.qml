import QtQml
import Quenna

// A screen that is opened only later, named by its type: its file is compiled in the background
// once preload() is called, so that start-up does not wait for it; asked for before that is done,
// it is compiled at once. (A Component of the type written in the screen that opens it would be
// compiled with that screen, at start-up.) The components are children of this object, so the
// script engine never collects them while a stack still makes pages from them.
QtObject {
    id: later

    required property string typeName
    readonly property url url: ModuleTypes.url(typeName)
    property Component compiled: null

    function preload() {
        if (compiled === null)
            compiled = Qt.createComponent(url, Component.Asynchronous, later)
    }

    function component(): Component {
        if (compiled === null || compiled.status !== Component.Ready)
            compiled = Qt.createComponent(url, Component.PreferSynchronous, later)
        return compiled
    }
}
