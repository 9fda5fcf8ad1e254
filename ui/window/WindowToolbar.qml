import QtQuick
import Snoozle.Window 1.0

// The toolbar over the top of the page: the window's name, the tabs and the status. It has no
// background of its own; the page shows through.
Item {
    id: toolbar

    WindowTitle {
        objectName: "windowTitle"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
    }
    TabSwitcher {
        objectName: "tabSwitcher"
        anchors.centerIn: parent
    }
    StatusIndicator {
        objectName: "statusIndicator"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
    }
}
