import QtQuick
import Snoozle.Window 1.0
import Snoozle.Settings 1.0 as Settings

// The main window's content: the background, the current tab's page and, while a sample plays,
// the full-window player over it; the toolbar on top.
Rectangle {
    id: root

    readonly property bool samplePlays: ui.playback !== null && ui.playback !== undefined
    // The window's title, applied by the host window.
    readonly property string windowTitle: samplePlays ? "" : "Snoozle"
    readonly property real toolbarHeight: 52

    color: Theme.background

    // While a sample plays the effects page stays built beneath the player, invisible and
    // inert; the settings page is dropped and built anew when the player closes.
    Item {
        id: pages
        objectName: "pageGroup"
        anchors.fill: parent
        opacity: root.samplePlays ? 0 : 1
        visible: !root.samplePlays
        enabled: !root.samplePlays

        Loader {
            objectName: "effectsPageLoader"
            anchors.fill: parent
            active: ui.tab !== "settings"
            sourceComponent: Component {
                EffectsPage { titleBarHeight: 64 }
            }
        }
        Loader {
            objectName: "settingsPageLoader"
            anchors.fill: parent
            active: ui.tab === "settings" && !root.samplePlays
            sourceComponent: Component {
                Settings.SettingsPage { model: ui; titleBarHeight: 64 }
            }
        }
    }

    Loader {
        objectName: "playerLoader"
        anchors.fill: parent
        active: root.samplePlays
        sourceComponent: Component {
            SamplePlayerView {}
        }
    }

    WindowToolbar {
        objectName: "toolbar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: root.toolbarHeight
        visible: !root.samplePlays
    }
}
