import QtQuick
import Snoozle.Window 1.0
import Snoozle.Player 1.0 as Player

// The hero: the shown mode's name, caption, description, actions and status over its live
// preview, with the scrims that keep the texts readable.
Item {
    id: hero

    // The scroll view the preview must intersect to be animated.
    property Item viewport: null

    readonly property string shownMode: ui.inspected.length > 0 ? ui.inspected : ui.selectedMode
    readonly property string shownName: ui.displayName(shownMode)
    readonly property bool samplePlays: ui.playback !== null && ui.playback !== undefined
    // A catalog without a card for the style: its recording stands in for the live preview.
    readonly property bool showsRecording: shownMode !== "Off" && ui.hasCatalog && !ui.isUsableMode(shownMode)

    clip: true

    Item {
        id: stage
        objectName: "heroStageLayer"
        anchors.fill: parent

        Loader {
            objectName: "heroRecordingLoader"
            anchors.fill: parent
            active: hero.showsRecording
            sourceComponent: Component {
                Player.RecordedPreview {
                    objectName: "heroRecording"
                    style: hero.shownMode
                    progress: 0.55
                    posters: typeof posters !== "undefined" ? posters : null
                }
            }
        }

        // Absent while a sample plays: the player shows the preview then, and a new host takes
        // it back when the player closes.
        Loader {
            id: previewLoader
            objectName: "heroPreviewLoader"
            anchors.centerIn: parent
            readonly property real aspect: Math.max(ui.desktopAspect, 0.01)
            width: Math.max(hero.width, hero.height * aspect)
            height: width / aspect
            active: !hero.showsRecording && !hero.samplePlays
            Accessible.role: Accessible.Graphic
            Accessible.name: hero.shownName + qsTr(" over your desktop")
            sourceComponent: Component {
                RendererHost {
                    objectName: "heroPreview"
                    surface: preview
                    Accessible.ignored: true
                }
            }
        }

        LayerAbove {
            anchors.fill: parent
            HeroScrims { anchors.fill: parent }
        }
    }

    HeroAnimator {
        id: animator
        objectName: "heroAnimator"
        surface: preview
        mode: hero.shownMode
        reduceMotion: ui.reduceMotion
        samplePlaying: hero.samplePlays
        host: previewLoader.item
        viewport: hero.viewport
    }

    Column {
        id: texts
        x: 60
        y: 0.258 * hero.height
        width: hero.width - 60

        Text {
            objectName: "heroName"
            x: -4
            width: Math.min(implicitWidth, texts.width)
            text: hero.shownName
            textFormat: Text.PlainText
            font.pixelSize: 76
            font.weight: Font.Bold
            color: Theme.primary
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 38
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.Heading
        }
        Item { width: 1; height: 11 }
        Text {
            objectName: "heroCaption"
            text: EffectTexts.categoryWord(hero.shownMode) + " \u00b7 " + qsTr("Lid effect")
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: Theme.secondary
        }
        Item { width: 1; height: 28 }
        Text {
            objectName: "heroDetail"
            width: Math.min(implicitWidth, 400)
            text: EffectTexts.detail(hero.shownMode)
            textFormat: Text.PlainText
            font.pixelSize: 18
            lineHeightMode: Text.FixedHeight
            lineHeight: Math.round(fontMetrics.height + 5.5)
            wrapMode: Text.Wrap
            color: Theme.secondary
            FontMetrics { id: fontMetrics; font.pixelSize: 18 }
        }
        Item { width: 1; height: 35 }
        HeroActions { mode: hero.shownMode; modeName: hero.shownName }
        Item { width: 1; height: 16 }
        StatusNotice {
            objectName: "statusNotice"
            availableWidth: hero.width - 120
        }
    }
}
