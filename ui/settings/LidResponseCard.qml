import QtQuick
import Snoozle.Window 1.0
import Snoozle.Settings 1.0

// Where the user tunes how the effect follows the lid. Every change goes whole to the controller
// at once; the card shows the model's settings.
SettingsCard {
    id: card
    property QtObject model
    readonly property var settings: model.motionSettings
    readonly property bool followsHinge: SettingsContext.holdFollowsHinge(model.selectedMode)

    padding: 28

    Column {
        width: parent.width
        spacing: 0

        Text {
            text: qsTr("Lid response")
            color: Theme.primary
            font.pixelSize: 23
            font.bold: true
        }
        Item { width: 1; height: 35 }
        Column {
            width: parent.width
            spacing: 34

            ResponseSlider {
                objectName: "startBelow"
                width: parent.width
                title: qsTr("Start below")
                detail: qsTr("A lower start angle avoids changes while working")
                value: card.settings.startAngle
                from: 70; to: 150; step: 1
                valueText: SettingsContext.degreesText(card.settings.startAngle)
                onMoved: (value) => actions.setMotionSettings(SettingsContext.withMotionValue(card.settings, "startAngle", value))
            }
            ResponseSlider {
                objectName: "sensitivity"
                width: parent.width
                title: qsTr("Sensitivity")
                detail: qsTr("Lower sensitivity gives the effect more lid travel")
                value: card.settings.sensitivity
                from: 0.6; to: 1.5; step: 0.05
                valueText: SettingsContext.sensitivityText(card.settings.sensitivity)
                onMoved: (value) => actions.setMotionSettings(SettingsContext.withMotionValue(card.settings, "sensitivity", value))
            }
            ResponseSlider {
                objectName: "holdBeforeRewind"
                width: parent.width
                enabled: !card.followsHinge
                title: qsTr("Hold before rewind")
                detail: card.followsHinge ? qsTr("Curtains V3 stays in place until you move the lid")
                                          : qsTr("How long to hold before the effect rewinds")
                value: card.settings.holdDuration
                from: 0.25; to: 1.8; step: 0.05
                valueText: SettingsContext.holdText(card.settings.holdDuration)
                onMoved: (value) => actions.setMotionSettings(SettingsContext.withMotionValue(card.settings, "holdDuration", value))
            }
            SettingsSwitch {
                objectName: "earlyPeak"
                width: parent.width
                title: qsTr("Early peak (experimental)")
                checked: card.settings.earlyPeak
                onToggled: (value) => actions.setMotionSettings({ earlyPeak: value })

                Column {
                    width: parent.width
                    spacing: 10
                    Text {
                        text: qsTr("Early peak (experimental)")
                        color: Theme.primary
                        font.pixelSize: 17
                        width: parent.width
                        wrapMode: Text.WordWrap
                    }
                    Text {
                        text: qsTr("Ease in on slow closes and bring the main action forward on faster ones.")
                        color: Theme.tertiary
                        font.pixelSize: 13
                        width: parent.width
                        wrapMode: Text.WordWrap
                    }
                }
            }
        }
        Item { width: 1; height: 39 }
        Row {
            spacing: 24
            SettingsButton {
                objectName: "resetLidResponse"
                title: qsTr("Reset lid response")
                enabled: !SettingsContext.isDefaultMotion(card.settings)
                onClicked: actions.setMotionSettings(SettingsContext.defaultMotionSettings())
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Changes apply immediately")
                color: Theme.tertiary
                font.pixelSize: 12
            }
        }
    }
}
