import QtQuick
import Quenna

// The favorites of the selected source.
LibraryPane {
    kind: LibraryPaneState.Favorites
}
