import QtQuick
import Snoozle.Window 1.0
import Snoozle.Settings 1.0

// A heading of the settings page.
Text {
    color: Theme.primary
    font.pixelSize: 22
    font.bold: true
}
