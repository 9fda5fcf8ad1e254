import QtQuick
import Snoozle.Player 1.0
import Snoozle.Window 1.0

// The full-window sample player: the effect over a picture of the desktop (drawn live, or from
// its recording for a mode the catalog has no card for), the transport bar on top and the
// caption row at the bottom; during a number-sorting run, the sorting player instead. It holds no
// state: it shows the model's playback, and the controller answers the player's keys.
Item {
    id: player
    objectName: "samplePlayer"

    property var model: ui
    readonly property var playback: model.playback
    readonly property string modeName: playback ? playback.mode : ""
    readonly property bool recorded: PlayerContext.isRecorded(modeName) && model.hasCatalog
    // The number-sorting run, when the playback holds one and the preview has its scene.
    readonly property var sorting: {
        player.playback;
        return PlayerContext.sorting();
    }

    Loader {
        objectName: "playerBody"
        anchors.fill: parent
        sourceComponent: player.sorting ? sortingComponent : automaticComponent
    }

    Component {
        id: sortingComponent
        RefinementPlayer {
            model: player.model
            sorting: player.sorting
        }
    }

    Component {
        id: automaticComponent
        Item {
            objectName: "automaticPlayer"

            Rectangle {
                anchors.fill: parent
                color: Theme.background
            }

            // The picture, at the desktop's aspect, filling the view and clipped to it.
            Item {
                id: picture
                objectName: "playerPicture"
                anchors.fill: parent
                clip: true
                Accessible.role: Accessible.Graphic
                Accessible.name: player.recorded ? "Recorded sample desktop"
                                                 : player.model.displayName(player.modeName) + " over your desktop"

                Item {
                    id: content
                    objectName: "playerPictureContent"
                    anchors.centerIn: parent
                    readonly property real aspect: Math.max(player.model.desktopAspect, 0.01)
                    width: Math.max(player.width, player.height * aspect)
                    height: width / aspect

                    Loader {
                        anchors.fill: parent
                        sourceComponent: player.recorded ? recordedComponent : liveComponent
                    }
                }

                Component {
                    id: liveComponent
                    RendererHost {
                        objectName: "playerPreview"
                        surface: preview
                        Accessible.ignored: true
                    }
                }
                Component {
                    id: recordedComponent
                    RecordedPreview {
                        objectName: "playerRecording"
                        style: player.modeName
                        progress: player.playback ? player.playback.progress : 0
                        posters: typeof posters !== "undefined" ? posters : null
                        Accessible.ignored: true
                    }
                }
            }

            // The bottom scrim.
            Rectangle {
                objectName: "bottomScrim"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 120
                gradient: Gradient {
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: 1; color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.8) }
                }
            }

            PlayerBar {
                objectName: "playerBar"
                model: player.model
                x: 48
                y: 32
                width: player.width - 96
                height: 104
            }

            // The caption row.
            Item {
                id: caption
                objectName: "captionRow"
                x: 48
                width: player.width - 48 - (player.recorded ? 71 : 111)
                height: Math.max(firstItem.height, escText.height)
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 28

                readonly property bool sorting: !player.recorded && player.modeName === "Severance"

                Item {
                    id: firstItem
                    anchors.verticalCenter: parent.verticalCenter
                    width: caption.sorting ? sortButton.width : captionText.implicitWidth
                    height: caption.sorting ? sortButton.height : captionText.implicitHeight

                    Text {
                        id: captionText
                        objectName: "captionText"
                        visible: !caption.sorting
                        text: player.recorded ? "Your current desktop in the app · Preview does not activate this effect"
                                              : "Sample desktop · your current desktop in the app"
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        color: Theme.primary
                        style: Text.Outline
                        styleColor: Qt.rgba(0, 0, 0, 0.6)
                    }
                    PressableButtonStyle {
                        id: sortButton
                        objectName: "sortNumbersButton"
                        visible: caption.sorting
                        width: sortLabel.implicitWidth + 24
                        height: 28
                        Accessible.name: "Sort numbers"
                        onClicked: actions.startSorting()

                        Rectangle {
                            width: sortButton.width
                            height: sortButton.height
                            radius: 7
                            color: Theme.focus
                            Text {
                                id: sortLabel
                                anchors.centerIn: parent
                                text: "Sort numbers"
                                font.family: Theme.fontFamily
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                color: "white"
                            }
                        }
                    }
                }

                Text {
                    id: escText
                    objectName: "escText"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Esc to return"
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    color: Theme.primary
                    style: Text.Outline
                    styleColor: Qt.rgba(0, 0, 0, 0.6)
                }
            }
        }
    }
}
