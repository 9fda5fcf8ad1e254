import QtQuick
import Snoozle.Window 1.0

// Stands where the recorded preview of `mode` held at `progress` goes, until the player's
// recorded preview exists: the mode's still, filling the area.
Item {
    id: recording

    property string mode: ""
    property real progress: 0.55

    Rectangle { anchors.fill: parent; color: "black" }
    Image {
        objectName: "recordedPreviewStill"
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        asynchronous: false
        cache: false
        source: (posters.generation, posters.url(recording.mode))
    }
}
