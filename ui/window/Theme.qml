pragma Singleton
import QtQuick

// The main window's palette. Theme.h holds the same colours for items painted in C++.
QtObject {
    readonly property color background: Qt.rgba(12 / 255, 13 / 255, 16 / 255, 1)
    readonly property color card: Qt.rgba(28 / 255, 31 / 255, 38 / 255, 1)
    readonly property color chip: Qt.rgba(39 / 255, 42 / 255, 48 / 255, 1)
    readonly property color primary: Qt.rgba(245 / 255, 245 / 255, 247 / 255, 1)
    // Text and symbols on a primary fill ("onPrimary" would read as a signal handler in QML).
    readonly property color contentOnPrimary: Qt.rgba(12 / 255, 13 / 255, 16 / 255, 1)
    readonly property color focus: Qt.rgba(10 / 255, 132 / 255, 255 / 255, 1)
    readonly property color secondary: Qt.rgba(198 / 255, 200 / 255, 205 / 255, 1)
    readonly property color tertiary: Qt.rgba(152 / 255, 155 / 255, 165 / 255, 1)

    readonly property color systemRed: Qt.rgba(255 / 255, 69 / 255, 58 / 255, 1)
    readonly property color systemYellow: Qt.rgba(255 / 255, 214 / 255, 10 / 255, 1)

    readonly property string fontFamily: "Inter"

    // Ease-out, as the controls animate.
    readonly property var easeOut: [0, 0, 0.58, 1, 1, 1]
}
