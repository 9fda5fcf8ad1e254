import QtQuick
import Snoozle.Window 1.0
import Snoozle.Settings 1.0

// A shortcut's name and its key caps.
Item {
    id: row
    property string title
    property var keys: []
    property string spoken

    height: Math.max(name.implicitHeight, caps.height)

    Text {
        id: name
        anchors.verticalCenter: parent.verticalCenter
        text: row.title
        color: Theme.primary
        font.pixelSize: 17
    }
    Row {
        id: caps
        objectName: "keyCaps"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Accessible.role: Accessible.StaticText
        Accessible.name: row.spoken

        Repeater {
            model: row.keys
            Rectangle {
                readonly property bool single: modelData.length === 1
                objectName: "keyCap"
                width: Math.max(single ? 36 : 60, capText.implicitWidth + 16)
                height: Math.max(34, capText.implicitHeight)
                radius: 6
                color: SettingsColors.control
                Accessible.ignored: true
                Text {
                    id: capText
                    anchors.centerIn: parent
                    text: modelData
                    color: Theme.primary
                    font.pixelSize: parent.single ? 14 : 13
                }
            }
        }
    }
}
