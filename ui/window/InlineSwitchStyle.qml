import QtQuick
import Snoozle.Window 1.0

// A compact switch in line with its label. It never flips itself: `checked` follows whatever it
// is bound to, and a click (on the track or the label) only asks for the other value through
// `toggled`.
PlainButton {
    id: toggle

    property bool checked: false
    property string label: ""

    signal toggled(bool value)

    onClicked: toggle.toggled(!toggle.checked)
    Accessible.role: Accessible.CheckBox
    Accessible.name: toggle.label
    Accessible.checkable: true
    Accessible.checked: toggle.checked
    Accessible.onToggleAction: toggle.toggled(!toggle.checked)

    Row {
        spacing: 12

        SwitchTrack {
            objectName: "inlineSwitchTrack"
            anchors.verticalCenter: parent.verticalCenter
            isOn: toggle.checked
            width: 38
            height: 24
            knob: 16
            offColor: Qt.rgba(1, 1, 1, 0.22)
            knobWhenOn: Theme.background
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: toggle.label
            font.pixelSize: 13
            color: Theme.secondary
        }
    }
}
