pragma Singleton
import QtQuick

// The window's palette as the settings page uses it.
QtObject {
    readonly property color background: Qt.rgba(12 / 255, 13 / 255, 16 / 255, 1)
    readonly property color primary: Qt.rgba(245 / 255, 245 / 255, 247 / 255, 1)
    readonly property color secondary: Qt.rgba(198 / 255, 200 / 255, 205 / 255, 1)
    readonly property color tertiary: Qt.rgba(152 / 255, 155 / 255, 165 / 255, 1)
}
