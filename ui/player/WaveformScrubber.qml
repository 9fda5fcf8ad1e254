import QtQuick
import Snoozle.Player 1.0
import Snoozle.Window 1.0

// The waveform that shows and scrubs the sample's progress, with its hint below.
Item {
    id: scrubber

    property real progress: 0
    property bool playing: false
    property var seed: 0
    property bool reduceMotion: false

    signal scrub(real value, bool ended)

    implicitHeight: 14 + 56 + 8 + hint.implicitHeight

    WaveformCanvas {
        id: canvas
        objectName: "waveform"
        y: 14
        width: scrubber.width
        height: 56
        progress: scrubber.progress
        playing: scrubber.playing
        seed: scrubber.seed
        reduceMotion: scrubber.reduceMotion
        onScrubbed: (value, ended) => scrubber.scrub(value, ended)
        Accessible.role: Accessible.Slider
        Accessible.name: "Effect progress"
    }

    Text {
        id: hint
        objectName: "scrubHint"
        anchors.top: canvas.bottom
        anchors.topMargin: 8
        width: scrubber.width
        text: "Drag to scrub · release to resume"
        font.family: Theme.fontFamily
        font.pixelSize: 11
        color: Theme.tertiary
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
