import QtQuick
import QtQuick.Controls
import Snoozle.Player 1.0
import Snoozle.Window 1.0

// The player's transport bar: name and state, play/pause, the waveform scrubber, the percentage
// and the close button. Compact below 1200 pt of its own width.
Item {
    id: bar

    property var model: ui
    property var playback: model.playback
    readonly property string modeName: playback ? playback.mode : ""
    readonly property string shownName: modeName.length > 0 ? model.displayName(modeName) : ""
    readonly property bool isPlaying: playback ? playback.isPlaying : false
    readonly property bool isScrubbing: playback ? playback.isScrubbing : false
    readonly property real progress: playback ? playback.progress : 0
    // The measured width (until the first measurement, as if 1344 pt wide).
    readonly property real measuredWidth: width > 0 ? width : 1344
    readonly property var layout: PlayerContext.barLayout(measuredWidth)

    implicitHeight: 104

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: Qt.rgba(27 / 255, 30 / 255, 36 / 255, 0.96)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.13)
    }

    Row {
        id: row
        x: 48
        width: bar.width - 96
        height: 104

        Column {
            objectName: "titleColumn"
            width: bar.layout.titleWidth
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text {
                objectName: "playerTitle"
                width: parent.width
                text: bar.shownName
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.bold: true
                color: Theme.primary
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Text {
                objectName: "playState"
                text: PlayerContext.stateText(bar.isPlaying, bar.isScrubbing)
                font.family: Theme.fontFamily
                font.pixelSize: 12
                color: Theme.secondary
            }
        }

        RoundIconButton {
            id: playButton
            objectName: "playPauseButton"
            anchors.verticalCenter: parent.verticalCenter
            size: 44
            symbol: bar.isPlaying ? "pause" : "play"
            label: bar.isPlaying ? "Pause" : "Play"
            helpText: "Play or pause · Space   Restart · R"
            onClicked: actions.togglePlayback()

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.RightButton
                onClicked: (mouse) => restartMenu.popup()
            }
            Menu {
                id: restartMenu
                objectName: "restartMenu"
                MenuItem {
                    objectName: "restartItem"
                    text: "Restart from 0%"
                    onTriggered: actions.restartPlayback()
                }
            }
        }

        Item {
            objectName: "scrubberSlot"
            width: Math.max(160 + 2 * bar.layout.scrubberPadding,
                            row.width - bar.layout.titleWidth - 44 - bar.layout.progressWidth - closeColumn.width)
            height: 104

            WaveformScrubber {
                objectName: "scrubber"
                x: bar.layout.scrubberPadding
                width: parent.width - 2 * bar.layout.scrubberPadding
                anchors.verticalCenter: parent.verticalCenter
                progress: bar.progress
                playing: bar.isPlaying && !bar.isScrubbing
                seed: PlayerContext.seed(bar.shownName)
                reduceMotion: bar.model.reduceMotion
                onScrub: (value, ended) => actions.scrub(value, ended)
            }
        }

        Column {
            objectName: "progressColumn"
            width: bar.layout.progressWidth
            anchors.verticalCenter: parent.verticalCenter
            spacing: 7
            MonospacedDigitsText {
                objectName: "percentText"
                text: PlayerContext.percentText(bar.progress)
                font.family: Theme.fontFamily
                font.pixelSize: 24
                font.bold: true
                color: Theme.primary
            }
            Text {
                text: "Effect progress"
                font.family: Theme.fontFamily
                font.pixelSize: 11
                color: Theme.tertiary
            }
        }

        // The 20 pt on top line the close button up with the play button; "Esc" hangs below.
        Column {
                id: closeColumn
                objectName: "closeColumn"
                anchors.verticalCenter: parent.verticalCenter
                topPadding: 20
                spacing: 8
                RoundIconButton {
                    objectName: "closeButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 36
                    symbol: "close"
                    label: "Close preview"
                    onClicked: actions.closePlayer()
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Esc"
                    font.family: Theme.fontFamily
                    font.pixelSize: 10
                    color: Theme.tertiary
                }
        }
    }
}
