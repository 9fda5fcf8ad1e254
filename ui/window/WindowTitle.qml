import QtQuick
import Snoozle.Window 1.0

// The window's name at the toolbar's leading edge.
Text {
    leftPadding: 12
    text: "Snoozle"
    font.pixelSize: 16
    font.bold: true
    color: Theme.primary
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
