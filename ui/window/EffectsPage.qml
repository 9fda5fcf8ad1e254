import QtQuick
import Snoozle.Window 1.0

// The effects page: the hero stage playing the preview over the desktop picture, the gallery
// and the footer, in one vertical scroll under the title-bar scrim.
Item {
    id: page

    property real titleBarHeight: 64
    readonly property real heroHeight: Math.min(Math.max(0.7 * height, 440), Math.max(0.43 * width, 440))

    Flickable {
        id: scroller
        objectName: "effectsScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: page.width
            topPadding: page.titleBarHeight

            Item {
                id: hero
                objectName: "heroStage"
                width: page.width
                height: page.heroHeight
                clip: true

                // Absent while a sample plays: the player shows the preview then, and a new
                // host takes it back when the player closes.
                Loader {
                    objectName: "heroPreviewLoader"
                    anchors.centerIn: parent
                    readonly property real aspect: Math.max(ui.desktopAspect, 0.01)
                    width: Math.max(hero.width, hero.height * aspect)
                    height: width / aspect
                    active: ui.playback === null || ui.playback === undefined
                    sourceComponent: Component {
                        RendererHost {
                            objectName: "heroPreview"
                            surface: preview
                        }
                    }
                }

                StatusNotice {
                    objectName: "statusNotice"
                    x: 60
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 81
                    availableWidth: hero.width - 120
                }
            }

            // The gallery's place.
            Item {
                objectName: "gallery"
                width: page.width
                height: 0
            }

            PageFooter {
                objectName: "pageFooter"
                x: 56
                width: page.width - 112
                text: qsTr("Super+Alt+L turns the effect on or off")
                showsShortcut: false
            }
        }
    }

    // The title-bar scrim, with a rule that fades in as the page scrolls.
    Column {
        objectName: "titleBarScrim"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top

        Rectangle {
            width: parent.width
            height: page.titleBarHeight - 1
            color: Theme.background
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Qt.rgba(1, 1, 1, 0.08)
            opacity: Math.min(Math.max(scroller.contentY / 60, 0), 1)
        }
    }
}
