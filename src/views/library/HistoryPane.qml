import QtQuick
import Quenna

// The history of the selected source.
LibraryPane {
    kind: LibraryPaneState.History
}
