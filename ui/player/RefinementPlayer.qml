import QtQuick
import Snoozle.Player 1.0
import Snoozle.Window 1.0

// The interactive number-sorting player: the preview draws the field of numbers; over it the
// user circles the enlarged set (or clicks one of its numbers), then clicks its dial. The run
// itself is the controller's: this view only turns strokes and clicks into layout space.
Rectangle {
    id: sorter
    objectName: "refinementPlayer"
    color: "black"

    property var model: ui
    // The run and the scene's layout, a SortingState map from PlayerContext.sorting().
    property var sorting: null
    readonly property string modeName: model.playback ? model.playback.mode : ""
    readonly property bool complete: sorting ? sorting.step === "complete" : false

    // A push button of the regular control size.
    component BarButton: PlainButton {
        id: button
        property string title: ""
        implicitWidth: Math.max(label.implicitWidth + 24, 60)
        implicitHeight: 24
        Accessible.name: button.title
        Rectangle {
            width: button.width
            height: button.height
            radius: 6
            color: button.pressed ? Qt.rgba(1, 1, 1, 0.32) : Qt.rgba(1, 1, 1, 0.2)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.08)
            Text {
                id: label
                anchors.centerIn: parent
                text: button.title
                font.family: Theme.fontFamily
                font.pixelSize: 13
                color: Qt.rgba(1, 1, 1, 0.92)
            }
        }
    }

    // The field: the preview at the desktop's aspect, fitted into the space above the bar.
    Item {
        id: fieldArea
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: bar.top

        Item {
            id: fitted
            objectName: "refinementFieldFrame"
            readonly property real aspect: Math.max(sorter.model.desktopAspect, 0.01)
            anchors.centerIn: parent
            width: Math.min(fieldArea.width, fieldArea.height * aspect)
            height: width / aspect

            RendererHost {
                objectName: "refinementPreview"
                anchors.fill: parent
                surface: preview
                Accessible.ignored: true
            }
            RefinementField {
                id: field
                objectName: "refinementField"
                anchors.fill: parent
                sorting: sorter.sorting
                onSelected: stroke => actions.selectNumbers(stroke)
                onFiled: bin => actions.fileNumbers(bin)
            }
        }
    }

    // The bar: what to do next and the three buttons.
    Rectangle {
        id: bar
        objectName: "refinementBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Math.max(instruction.implicitHeight, buttons.height) + 24
        color: Qt.rgba(0.055, 0.075, 0.105, 1)

        Text {
            id: instruction
            objectName: "refinementInstruction"
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, buttons.x - 40 - x)
            text: field.instruction
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: 13
            color: "white"
        }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16

            BarButton {
                objectName: "sortAgainButton"
                visible: sorter.complete
                title: "Sort again"
                onClicked: actions.startSorting()
            }
            BarButton {
                objectName: "watchEffectButton"
                title: "Watch effect"
                onClicked: actions.openPlayer(sorter.modeName)
            }
            BarButton {
                objectName: "doneButton"
                title: "Done"
                onClicked: actions.closePlayer()
            }
        }
    }
}
