import QtQuick
import Snoozle.Settings 1.0

// Screen capture: "Allowed" once the desktop can be captured, else a button that asks for it.
AppCardLayout {
    id: card
    property QtObject model

    title: qsTr("Screen recording")
    caption: qsTr("Frames stay on this computer")

    Row {
        objectName: "allowed"
        visible: card.model.hasScreenCapturePermission
        spacing: 6
        rightPadding: 34
        CheckCircle {
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            color: allowedText.color
        }
        Text {
            id: allowedText
            text: qsTr("Allowed")
            color: Qt.rgba(161 / 255, 215 / 255, 175 / 255, 1)
            font.pixelSize: 13
        }
    }
    Item {
        objectName: "allow"
        visible: !card.model.hasScreenCapturePermission
        width: allowText.implicitWidth + 32
        height: 32
        activeFocusOnTab: visible
        Accessible.role: Accessible.Button
        Accessible.name: allowText.text
        Accessible.onPressAction: SettingsContext.openScreenRecordingSettings()
        Keys.onSpacePressed: SettingsContext.openScreenRecordingSettings()

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: "white"
            opacity: allowArea.pressed ? 0.75 : 1
            scale: allowArea.pressed ? 0.98 : 1
            Behavior on opacity { NumberAnimation { duration: 100; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
            Behavior on scale { NumberAnimation { duration: 100; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
            Text {
                id: allowText
                anchors.centerIn: parent
                text: qsTr("Allow…")
                color: "black"
                font.pixelSize: 13
                font.weight: Font.Medium
            }
        }
        MouseArea {
            id: allowArea
            anchors.fill: parent
            onClicked: SettingsContext.openScreenRecordingSettings()
        }
    }
}
