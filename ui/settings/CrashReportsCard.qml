import QtQuick
import Snoozle.Window 1.0
import Snoozle.Settings 1.0

// Whether crash reports are sent; the choice is stored first, then the reporter starts or stops.
SharingCard {
    switchName: "shareCrashReports"
    title: qsTr("Share crash reports")
    caption: qsTr("Send anonymous crash and error reports to help fix problems. No screen contents or personal details.")
    checked: SettingsContext.sharing ? SettingsContext.sharing.shareCrashReports : true
    onToggled: (value) => { if (SettingsContext.sharing) SettingsContext.sharing.shareCrashReports = value }
}
