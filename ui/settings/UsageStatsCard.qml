import QtQuick
import Snoozle.Window 1.0
import Snoozle.Settings 1.0

// Whether usage statistics are sent.
SharingCard {
    switchName: "shareUsageStats"
    title: qsTr("Share usage statistics")
    caption: qsTr("Send anonymous counts, such as which effects you use and how often you close the lid, to help decide what to make next. No screen contents or personal details.")
    checked: SettingsContext.sharing ? SettingsContext.sharing.shareUsageStats : true
    onToggled: (value) => { if (SettingsContext.sharing) SettingsContext.sharing.shareUsageStats = value }
}
