import QtQuick
import Snoozle.Window 1.0
import Snoozle.Settings 1.0

// A settings toggle: its label, then a large switch. Only the switch takes clicks. The switch
// shows `checked` and never flips itself: a click only asks for the other value through
// `toggled`, and the owner's model moves it.
Item {
    id: control
    property bool checked: false
    property string title           // the toggle's name for assistive technologies
    property string stateText       // what assistive technologies read after the state, if anything
    default property alias label: labelHolder.data
    signal toggled(bool value)

    implicitHeight: Math.max(labelHolder.childrenRect.height, 32)
    implicitWidth: labelHolder.childrenRect.width + 16 + 62
    activeFocusOnTab: true

    Accessible.role: Accessible.CheckBox
    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.description: stateText
    Accessible.onToggleAction: control.toggled(!control.checked)
    Accessible.onPressAction: control.toggled(!control.checked)
    Keys.onSpacePressed: control.toggled(!control.checked)

    Item {
        id: labelHolder
        anchors.left: parent.left
        anchors.right: track.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        height: childrenRect.height
    }

    SwitchTrack {
        id: track
        objectName: "switchTrack"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 62
        height: 32
        knob: 24
        offColor: SettingsColors.switchOff
        isOn: control.checked

        MouseArea {
            anchors.fill: parent
            onClicked: control.toggled(!control.checked)
        }
    }
}
