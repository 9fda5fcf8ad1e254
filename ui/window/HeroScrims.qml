import QtQuick
import Snoozle.Window 1.0

// The gradients that darken the preview behind the hero's texts: from the leading edge, and at
// the top and bottom.
Item {
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.87) }
            GradientStop { position: 0.3; color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.42) }
            GradientStop { position: 0.58; color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0) }
        }
    }
    Rectangle {
        width: parent.width
        height: 120
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.background }
            GradientStop { position: 1; color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0) }
        }
    }
    Rectangle {
        width: parent.width
        height: 170
        anchors.bottom: parent.bottom
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0) }
            GradientStop { position: 1; color: Theme.background }
        }
    }
}
