import QtQuick
import Snoozle.Window 1.0
import Snoozle.Settings 1.0

// The settings slider: a 4 pt track, the filled part and a 14 pt thumb in a 20 pt high area.
// It shows `value` and writes through `moved` on every change of a drag (a plain click counts)
// and on every arrow-key press (one step); it never changes `value` itself.
Item {
    id: slider
    property real value: 0
    property real from: 0
    property real to: 1
    property real step: 0
    property string label
    readonly property alias pressed: area.pressed
    // The names under which assistive technologies read the range.
    readonly property real minimumValue: from
    readonly property real maximumValue: to
    readonly property real stepSize: step
    signal moved(real value)

    readonly property real fraction: SettingsContext.sliderFraction(value, from, to)

    implicitHeight: 20
    activeFocusOnTab: true

    Accessible.role: Accessible.Slider
    Accessible.name: label
    Accessible.onIncreaseAction: slider.press(1)
    Accessible.onDecreaseAction: slider.press(-1)

    function press(direction) {
        slider.moved(SettingsContext.sliderKeyValue(value, direction, from, to, step))
    }
    function dragTo(x) {
        slider.moved(SettingsContext.sliderValueAt(x, width, from, to, step))
    }

    Keys.onLeftPressed: press(-1)
    Keys.onDownPressed: press(-1)
    Keys.onRightPressed: press(1)
    Keys.onUpPressed: press(1)

    Rectangle {
        objectName: "sliderTrack"
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 4
        radius: 2
        color: SettingsColors.switchOff
    }
    Rectangle {
        objectName: "sliderFill"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(slider.width * slider.fraction, 4)
        height: 4
        radius: 2
        color: Qt.rgba(236 / 255, 238 / 255, 242 / 255, 1)
    }
    Rectangle {
        // The shadow under the thumb: black at 25 %, 1 pt down, softened by its edge.
        x: thumb.x - 1
        y: thumb.y
        width: 16
        height: 16
        radius: 8
        color: Qt.rgba(0, 0, 0, 0.25)
    }
    Rectangle {
        id: thumb
        objectName: "sliderThumb"
        x: (slider.width - 14) * slider.fraction
        anchors.verticalCenter: parent.verticalCenter
        width: 14
        height: 14
        radius: 7
        color: Theme.primary
        border.width: slider.activeFocus ? 2 : 0
        border.color: Theme.focus
    }

    MouseArea {
        id: area
        anchors.fill: parent
        // The page's scroll view must not take a drag that began here.
        preventStealing: true
        onPressed: (mouse) => {
            slider.forceActiveFocus()
            slider.dragTo(mouse.x)
        }
        onPositionChanged: (mouse) => slider.dragTo(mouse.x)
    }
}
