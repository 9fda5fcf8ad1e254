pragma Singleton
import QtQuick

// The settings page's own colours.
QtObject {
    readonly property color panel: Qt.rgba(27 / 255, 29 / 255, 34 / 255, 1)
    readonly property color control: Qt.rgba(48 / 255, 52 / 255, 60 / 255, 1)
    readonly property color switchOff: Qt.rgba(80 / 255, 84 / 255, 95 / 255, 1)
}
