import QtQuick
import Snoozle.Window 1.0
import Snoozle.Settings 1.0

// A flat push button of the settings page.
PressableButtonStyle {
    id: button
    property string title

    implicitWidth: caption.implicitWidth + 52
    implicitHeight: 40
    opacity: enabled ? 1 : 0.4
    Accessible.name: title

    Rectangle {
        width: button.width
        height: button.height
        radius: 8
        color: SettingsColors.control

        Text {
            id: caption
            anchors.centerIn: parent
            text: button.title
            color: Theme.primary
            font.pixelSize: 13
        }
    }
}
