import QtQuick
import Snoozle.Window 1.0

// The die that picks a random effect from the current filter, then one chip per category.
Row {
    id: chips

    readonly property alias dice: diceState

    spacing: 8

    DiceRollState { id: diceState }

    PressableButtonStyle {
        id: dieButton
        objectName: "dieButton"
        width: 34
        height: 32
        helpText: qsTr("Pick a random effect from this filter")
        Accessible.name: qsTr("Pick a random effect")
        // Without a usable mode in the list there is nothing to pick.
        enabled: (ui.hasCatalog, ui.visibleModes.some((mode) => ui.isUsableMode(mode)))
        opacity: enabled ? 1 : 0.5
        onClicked: {
            diceState.roll()
            actions.pickRandomEffect()
        }

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Theme.chip
            DiceRollIcon {
                anchors.centerIn: parent
                roll: diceState
            }
        }
    }

    Repeater {
        model: [
            { category: "all", title: qsTr("All effects") },
            { category: "favorites", title: qsTr("Favorites") },
            { category: "materials", title: qsTr("Materials") },
            { category: "lightAndMotion", title: qsTr("Light & motion") },
            { category: "playful", title: qsTr("Playful") }
        ]
        PressableButtonStyle {
            id: chip
            readonly property bool selected: ui.category === modelData.category
            objectName: "chip-" + modelData.category
            width: chipContent.width + 30
            height: 32
            Accessible.name: modelData.title
            Accessible.selected: selected
            Accessible.selectable: true
            onClicked: actions.setCategory(modelData.category)

            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: chip.selected ? Theme.primary : Theme.chip
                Row {
                    id: chipContent
                    anchors.centerIn: parent
                    spacing: 6
                    readonly property color tint: chip.selected ? Qt.rgba(24 / 255, 26 / 255, 31 / 255, 1) : Theme.secondary
                    SymbolIcon {
                        visible: modelData.category === "favorites"
                        anchors.verticalCenter: parent.verticalCenter
                        name: "heart-fill"
                        size: 11
                        color: chipContent.tint
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.title
                        font.pixelSize: 12
                        font.weight: chip.selected ? Font.Bold : Font.Normal
                        color: chipContent.tint
                    }
                }
            }
        }
    }
}
