import QtQuick
import Snoozle.Settings 1.0

// A flat push button of the settings page.
Item {
    id: button
    property string title
    signal clicked()

    implicitWidth: caption.implicitWidth + 52
    implicitHeight: 40
    activeFocusOnTab: true
    opacity: enabled ? 1 : 0.4

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: if (button.enabled) button.clicked()
    Keys.onSpacePressed: button.clicked()
    Keys.onReturnPressed: button.clicked()

    Rectangle {
        id: face
        anchors.fill: parent
        radius: 8
        color: SettingsColors.control
        opacity: area.pressed ? 0.75 : 1
        scale: area.pressed ? 0.98 : 1
        Behavior on opacity { NumberAnimation { duration: 100; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
        Behavior on scale { NumberAnimation { duration: 100; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }

        Text {
            id: caption
            anchors.centerIn: parent
            text: button.title
            color: Theme.primary
            font.pixelSize: 13
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
