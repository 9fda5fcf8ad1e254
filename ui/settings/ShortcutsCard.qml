import QtQuick
import Snoozle.Window 1.0
import Snoozle.Settings 1.0

// The two global shortcuts, as key caps.
SettingsCard {
    padding: 0

    Item {
        width: parent.width
        height: 52 + 48

        ShortcutRow {
            objectName: "toggleShortcut"
            x: 28
            width: (parent.width - 1) / 2 - 56
            anchors.verticalCenter: parent.verticalCenter
            title: qsTr("Toggle effect")
            keys: ["Super", "Alt", "L"]
            spoken: "Super Alt L"
        }
        Rectangle {
            x: (parent.width - 1) / 2
            anchors.verticalCenter: parent.verticalCenter
            width: 1
            height: 52
            color: Qt.rgba(62 / 255, 66 / 255, 76 / 255, 1)
        }
        ShortcutRow {
            objectName: "offShortcut"
            x: (parent.width - 1) / 2 + 1 + 28
            width: (parent.width - 1) / 2 - 56
            anchors.verticalCenter: parent.verticalCenter
            title: qsTr("Turn effect off")
            keys: ["Esc"]
            spoken: "Escape"
        }
    }
}
