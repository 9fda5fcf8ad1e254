import QtQuick
import Snoozle.Window 1.0
import Snoozle.Settings 1.0

// The picture of a mode, 8 pt rounded; a plain fill when there is none.
PosterThumbnail {
    radius: 8
    fill: SettingsColors.control
    Accessible.ignored: true
}
