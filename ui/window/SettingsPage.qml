import QtQuick
import Snoozle.Window 1.0

// The settings page, under the toolbar. Its cards arrive with the settings page itself.
Item {
    id: page
    objectName: "settingsPage"

    property real titleBarHeight: 64

    Flickable {
        anchors.fill: parent
        anchors.topMargin: page.titleBarHeight
        contentWidth: width
        contentHeight: 0
    }
}
