import QtQuick
import Snoozle.Settings 1.0

// The picture of a mode, 8 pt rounded; a plain fill when there is none.
Rectangle {
    property QtObject model
    property string mode

    radius: 8
    color: SettingsColors.control
    Accessible.ignored: true
}
