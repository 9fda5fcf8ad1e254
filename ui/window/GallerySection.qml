import QtQuick
import Snoozle.Window 1.0

// The gallery: the category's heading and count, the chips with the random pick, and a grid of
// effect cards over the visible modes (or the empty panel). Arrow keys move a focus ring from
// card to card; Return or Space applies the focused effect.
Item {
    id: section

    // The effects page, which scrolls a card into view.
    property Item page: null
    property string focusedMode: ""
    property bool isUsingKeyboard: false
    readonly property bool isGridFocused: grid.activeFocus
    readonly property real gridWidth: grid.width
    readonly property alias cards: cardModel

    implicitHeight: outer.height + 40
    height: implicitHeight

    GalleryModel {
        id: cardModel
        modes: ui.visibleModes
    }

    // One arrow press: the first only shows the ring where the focus already points.
    function move(key) {
        if (!isUsingKeyboard) {
            isUsingKeyboard = true
            return
        }
        const target = GalleryGeometry.moveTarget(cardModel.indexOf(focusedMode), key, gridWidth, cardModel.count)
        if (target < 0) return
        focusedMode = cardModel.modeAt(target)
        const card = cardRepeater.itemAt(target)
        if (card && page) page.scrollIntoView(card)
    }

    function applyFocused() {
        if (!isUsingKeyboard || focusedMode.length === 0) return false
        actions.setEffectMode(focusedMode)
        return true
    }

    Column {
        id: outer
        width: section.width
        spacing: 28

        // Heading and chips in one row when they fit, else the heading above the chips.
        Item {
            id: header
            objectName: "galleryHeader"
            readonly property bool oneRow: heading.implicitWidth + 24 + chips.implicitWidth <= section.width
            width: section.width
            height: oneRow ? Math.max(heading.height, chips.height) : heading.height + 16 + chips.height

            Row {
                id: heading
                objectName: "galleryHeading"
                y: header.oneRow ? (header.height - height) / 2 : 0
                spacing: 14
                Text {
                    id: headingText
                    objectName: "galleryHeadingText"
                    text: EffectTexts.heading(ui.category)
                    font.pixelSize: 27
                    font.weight: Font.Bold
                    color: Theme.primary
                    Accessible.role: Accessible.Heading
                }
                Text {
                    objectName: "galleryCount"
                    anchors.baseline: headingText.baseline
                    text: cardModel.count.toString()
                    font.pixelSize: 14
                    color: Theme.tertiary
                }
            }

            // One chips view for both layouts, so the die keeps its state.
            CategoryChips {
                id: chips
                objectName: "categoryChips"
                x: header.oneRow ? section.width - width : 0
                y: header.oneRow ? (header.height - height) / 2 : heading.height + 16
            }
        }

        EmptyFavorites {
            objectName: "emptyFavorites"
            visible: cardModel.count === 0
            width: section.width
        }

        FocusScope {
            id: grid
            objectName: "galleryGrid"
            visible: cardModel.count > 0
            width: section.width
            height: visible ? flow.height : 0
            activeFocusOnTab: true
            Accessible.role: Accessible.Grouping
            Accessible.name: EffectTexts.heading(ui.category)

            onActiveFocusChanged: {
                if (!activeFocus) return
                if (section.focusedMode.length > 0 && cardModel.indexOf(section.focusedMode) >= 0) return
                section.focusedMode = cardModel.indexOf(ui.selectedMode) >= 0 ? ui.selectedMode : cardModel.modeAt(0)
            }

            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Up || event.key === Qt.Key_Down || event.key === Qt.Key_Left
                        || event.key === Qt.Key_Right) {
                    section.move(event.key)
                    event.accepted = true
                } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                    event.accepted = section.applyFocused()
                }
            }

            // Moving the pointer over the grid hides the ring. Qt Quick also repeats hover events
            // for a pointer at rest (every frame, and while the page scrolls under it): only a new
            // position in the window counts as movement. The first position after the grid comes
            // under the pointer is where it rests (the page may have scrolled to it), not a move.
            HoverHandler {
                property point lastPosition: Qt.point(-1, -1)
                property bool placed: false
                onHoveredChanged: if (!hovered) placed = false
                onPointChanged: {
                    if (!hovered) return
                    const position = point.scenePosition
                    if (!placed) {
                        placed = true
                        lastPosition = position
                        return
                    }
                    if (position.x === lastPosition.x && position.y === lastPosition.y) return
                    lastPosition = position
                    section.isUsingKeyboard = false
                }
            }
            TapHandler {
                // A click gives the grid the keyboard, as clicking a focusable view does.
                gesturePolicy: TapHandler.DragThreshold
                onTapped: grid.forceActiveFocus()
            }

            Flow {
                id: flow
                // Whole pixels (a hair narrower than the exact share, so a row never wraps early).
                readonly property real column: Math.floor(GalleryGeometry.columnWidth(width))
                width: parent.width
                spacing: GalleryGeometry.columnCount(width) > 0 ? 32 : 0

                Repeater {
                    id: cardRepeater
                    model: cardModel
                    EffectCard {
                        objectName: "card-" + model.mode
                        width: flow.column
                        mode: model.mode
                        tagline: model.tagline
                        name: ui.displayName(model.mode)
                        faceUrl: (posters.generation, posters.cardUrl(model.mode, 14))
                        isSelected: model.mode === (ui.inspected.length > 0 ? ui.inspected : ui.selectedMode)
                        isFavorite: ui.favorites.indexOf(model.mode) >= 0
                        isFocused: section.isGridFocused && section.isUsingKeyboard && section.focusedMode === model.mode
                        showsBadge: isSelected
                        onSelect: actions.setEffectMode(model.mode)
                        onPreview: actions.openPlayer(model.mode)
                        onFavorite: actions.toggleFavorite(model.mode)
                    }
                }
            }
        }
    }
}
