import QtQuick
import Snoozle.Window 1.0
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
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "check-circle-fill"
            size: 14
            color: allowedText.color
        }
        Text {
            id: allowedText
            text: qsTr("Allowed")
            color: Qt.rgba(161 / 255, 215 / 255, 175 / 255, 1)
            font.pixelSize: 13
        }
    }
    PressableButtonStyle {
        objectName: "allow"
        visible: !card.model.hasScreenCapturePermission
        width: allowText.implicitWidth + 32
        height: 32
        Accessible.name: allowText.text
        onClicked: actions.openScreenRecordingSettings()

        Rectangle {
            width: allowText.implicitWidth + 32
            height: 32
            radius: height / 2
            color: "white"
            Text {
                id: allowText
                anchors.centerIn: parent
                text: qsTr("Allow…")
                color: "black"
                font.pixelSize: 13
                font.weight: Font.Medium
            }
        }
    }
}
