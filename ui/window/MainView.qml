import QtQuick
import Snoozle.Window 1.0

// The main window's content until the gallery arrives: the preview over the desktop picture and
// the status line.
Rectangle {
    id: root
    color: Qt.rgba(12 / 255, 13 / 255, 16 / 255, 1)

    PreviewImage {
        id: stage
        objectName: "previewStage"
        frames: previewFrames
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 24
        height: Math.max(0, Math.min(parent.height - 120, width / Math.max(ui.desktopAspect, 0.1)))
    }

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: stage.bottom
        anchors.margins: 24
        spacing: 6

        Text {
            objectName: "effectName"
            text: ui.displayName(ui.selectedMode)
            color: "white"
            font.pixelSize: 22
            font.bold: true
        }
        Text {
            objectName: "statusText"
            text: ui.statusText
            color: ui.statusKind === "error" ? "#ff6b6b" : (ui.statusKind === "permission" ? "#ffc857" : "#c8ccd4")
            font.pixelSize: 14
            wrapMode: Text.WordWrap
            width: parent.width
        }
    }
}
