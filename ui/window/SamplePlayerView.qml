import QtQuick
import Snoozle.Window 1.0

// The full-window sample player: the preview over the whole window. Its transport bar arrives
// with the player itself; the controller handles the player's keys.
Rectangle {
    id: player
    objectName: "samplePlayer"
    color: "black"

    RendererHost {
        objectName: "playerPreview"
        surface: preview
        anchors.centerIn: parent
        readonly property real aspect: Math.max(ui.desktopAspect, 0.01)
        width: Math.max(player.width, player.height * aspect)
        height: width / aspect
    }
}
