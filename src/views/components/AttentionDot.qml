import QtQuick
import Quenna

// The small red dot that marks a destination or tile needing the user's attention.
Rectangle {
    width: 8
    height: 8
    radius: 4
    color: Theme.error
    Accessible.ignored: true
}
