import QtQuick
import Snoozle.Window 1.0

// A standard push button of the small control size, as the dark desktop draws it.
PlainButton {
    id: push

    property string title: ""

    implicitWidth: Math.max(label.implicitWidth + 18, 44)
    implicitHeight: 20
    Accessible.name: push.title

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: push.pressed ? Qt.rgba(1, 1, 1, 0.32) : Qt.rgba(1, 1, 1, 0.2)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.08)

        Text {
            id: label
            anchors.centerIn: parent
            text: push.title
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Qt.rgba(1, 1, 1, 0.92)
        }
    }
}
