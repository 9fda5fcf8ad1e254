import QtQuick
import Snoozle.Window 1.0

// The hero's "Preview" button and "Active on lid close" switch.
Row {
    id: actionsRow

    property string mode: ""
    property string modeName: ""

    spacing: 18

    PressableButtonStyle {
        id: previewButton
        objectName: "heroPreviewButton"
        anchors.verticalCenter: parent.verticalCenter
        width: 152
        height: 48
        helpText: qsTr("Play ") + actionsRow.modeName + qsTr(" on your wallpaper")
        Accessible.name: qsTr("Preview")
        onClicked: actions.openPlayer(actionsRow.mode)

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Theme.primary
            Row {
                anchors.centerIn: parent
                spacing: 6
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "play"
                    size: 10
                    color: Theme.contentOnPrimary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Preview")
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    color: Theme.contentOnPrimary
                }
            }
        }
    }

    InlineSwitchStyle {
        objectName: "heroEnabledSwitch"
        anchors.verticalCenter: parent.verticalCenter
        label: qsTr("Active on lid close")
        checked: ui.isEffectEnabled
        helpText: qsTr("Super+Alt+L toggles the effect. Escape turns it off while it covers the screen.")
        onToggled: (value) => actions.setEnabled(value)
    }
}
