import QtQuick
import Snoozle.Window 1.0
import Snoozle.Settings 1.0

// A card of one described switch.
SettingsCard {
    id: card
    property string title
    property string caption
    property bool checked
    property string switchName
    signal toggled(bool value)

    padding: 28

    SettingsSwitch {
        objectName: card.switchName
        width: parent.width
        title: card.title
        checked: card.checked
        onToggled: (value) => card.toggled(value)
        SettingsToggleLabel {
            title: card.title
            caption: card.caption
        }
    }
}
