import QtQuick
import Snoozle.Window 1.0
import Snoozle.Settings 1.0

// The lid seen from the side with the start angle marked, the angle in large digits, and the
// progress of the mode that would play. Dragging "Test angle" shows what a close down to that
// angle would give with the current settings; a change of the live lid angle ends the test
// (not while the slider is held).
SettingsCard {
    id: card
    property QtObject model
    property var testAngle: null

    readonly property bool hasLidAngle: model.lidAngle !== null && model.lidAngle !== undefined
    readonly property real shownAngle: testAngle !== null ? testAngle : (hasLidAngle ? model.lidAngle : 140)
    readonly property string mode: model.isEffectEnabled ? model.effectMode : model.selectedMode
    readonly property real progress: testAngle === null ? model.effectProgress
                                                        : SettingsContext.simulatedProgress(testAngle, model.motionSettings)
    // Without animation (in tests) the springs jump to their targets.
    property bool animated: true

    padding: 28

    Connections {
        target: card.model
        function onLidAngleChanged() {
            if (!testSlider.pressed) card.testAngle = null
        }
    }

    SpringValue {
        id: angleSpring
        response: 0.18
        immediate: !card.animated
        target: card.shownAngle
    }
    SpringValue {
        id: startSpring
        response: 0.25
        immediate: !card.animated
        target: card.model.motionSettings.startAngle
    }

    Column {
        width: parent.width
        spacing: 0

        Text {
            text: qsTr("Lid preview")
            color: Theme.primary
            font.pixelSize: 23
            font.bold: true
        }
        Item { width: 1; height: 11 }
        Text {
            objectName: "subtitle"
            width: parent.width
            wrapMode: Text.WordWrap
            text: !card.hasLidAngle && card.testAngle === null ? qsTr("Lid angle sensor unavailable · drag to test")
                                                               : qsTr("Drag the angle to test the response")
            color: Theme.tertiary
            font.pixelSize: 13
        }
        Item { width: 1; height: 22 }
        Item {
            width: parent.width
            height: 220

            LidDiagram {
                id: diagram
                objectName: "lidDiagram"
                anchors.fill: parent
                angle: angleSpring.value
                startAngle: startSpring.value
                labelFont.pixelSize: 11
                Accessible.role: Accessible.Graphic
                Accessible.name: diagram.accessibleText
            }
            Column {
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.topMargin: 34
                anchors.rightMargin: 40
                spacing: 7
                MonospacedDigitsText {
                    objectName: "angleReadout"
                    color: Theme.primary
                    text: SettingsContext.degreesText(angleSpring.value)
                    font.pixelSize: 44
                }
                Text {
                    text: qsTr("Current lid")
                    color: Theme.secondary
                    font.pixelSize: 12
                }
            }
        }
        Item { width: 1; height: 22 }
        SettingsSlider {
            id: testSlider
            objectName: "testAngle"
            width: parent.width
            label: qsTr("Test angle")
            from: 0; to: 140; step: 1
            value: card.shownAngle
            onMoved: (value) => card.testAngle = value
        }
        Item { width: 1; height: 8 }
        Item {
            width: parent.width
            height: closedLabel.implicitHeight
            Text {
                id: closedLabel
                text: qsTr("Closed · 0°")
                color: Theme.tertiary
                font.pixelSize: 11
            }
            Text {
                anchors.right: parent.right
                text: qsTr("Open · 140°")
                color: Theme.tertiary
                font.pixelSize: 11
            }
        }
        Item { width: 1; height: 32 }
        Row {
            id: modeRow
            objectName: "modeRow"
            width: parent.width
            spacing: 20
            Accessible.role: Accessible.StaticText
            Accessible.name: modeName.text + ", " + progressText.text

            ModeThumbnail {
                objectName: "modeThumbnail"
                anchors.verticalCenter: parent.verticalCenter
                width: 120
                height: 68
                // The window's posters ("posters" among the view's context properties).
                source: typeof posters !== "undefined" ? posters : null
                mode: card.mode
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 140
                spacing: 0
                Text {
                    id: modeName
                    objectName: "modeName"
                    width: parent.width
                    elide: Text.ElideRight
                    text: card.model.displayName(card.mode)
                    color: Theme.primary
                    font.pixelSize: 16
                    font.bold: true
                }
                Item { width: 1; height: 9 }
                Text {
                    id: progressText
                    objectName: "progressText"
                    text: qsTr("Effect progress · ") + SettingsContext.percentText(card.progress)
                    color: Theme.secondary
                    font.pixelSize: 12
                }
                Item { width: 1; height: 14 }
                Item {
                    objectName: "progressBar"
                    width: parent.width
                    height: 3
                    readonly property real shown: Math.min(Math.max(card.progress, 0), 1)
                    Rectangle {
                        anchors.fill: parent
                        radius: 1.5
                        color: Qt.rgba(75 / 255, 81 / 255, 93 / 255, 1)
                    }
                    Rectangle {
                        objectName: "progressFill"
                        height: parent.height
                        width: Math.max(3, parent.width * parent.shown)
                        radius: 1.5
                        color: Qt.rgba(213 / 255, 223 / 255, 237 / 255, 1)
                    }
                }
            }
        }
    }
}
