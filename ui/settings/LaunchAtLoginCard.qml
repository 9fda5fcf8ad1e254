import QtQuick
import Snoozle.Window 1.0
import Snoozle.Settings 1.0

// Launch at login: the switch shows what the login-item service reports; a click only asks the
// controller.
AppCardLayout {
    property QtObject model

    title: qsTr("Launch at login")
    caption: qsTr("Start after you sign in")

    SettingsSwitch {
        objectName: "launchAtLogin"
        title: qsTr("Launch at login")
        width: 62
        checked: model.launchAtLoginEnabled
        // "On", "Off", "Unavailable", ...
        stateText: model.launchAtLoginStatus
        onToggled: (value) => actions.setLaunchAtLogin(value)
    }
}
