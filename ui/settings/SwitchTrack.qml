import QtQuick
import Snoozle.Settings 1.0

// The switch graphic: a capsule with a knob at the leading (off) or trailing (on) end.
Rectangle {
    id: track
    property bool isOn: false
    property real knob: 24
    property color offColor: SettingsColors.switchOff
    property color onKnob: Theme.background

    radius: height / 2
    color: isOn ? Theme.primary : offColor
    Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }

    Rectangle {
        readonly property real inset: (track.height - track.knob) / 2
        width: track.knob
        height: track.knob
        radius: track.knob / 2
        y: inset
        x: track.isOn ? track.width - inset - width : inset
        color: track.isOn ? track.onKnob : Theme.primary
        Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
    }
}
