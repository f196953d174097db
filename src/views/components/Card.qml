import QtQuick
import Quenna

// The Material card of this client: flat, rounded 16, a 1-pixel outline.
Rectangle {
    radius: Theme.cardRadius
    color: Theme.cardColor
    border.width: Theme.cardBorderWidth
    border.color: Theme.cardBorderColor
}
