import QtQuick
import Snoozle.Window 1.0

// The switch graphic: a capsule track with a round knob at its trailing end when on, at its
// leading end when off. Knob and colours ease out over 0.15 s.
Item {
    id: track

    property bool isOn: false
    property real knob: 16
    property color offColor: Qt.rgba(1, 1, 1, 0.22)
    // The knob's colour while on ("onKnob" would read as a signal handler in QML).
    property color knobWhenOn: Theme.background
    readonly property real inset: (height - knob) / 2

    implicitWidth: 38
    implicitHeight: 24

    Rectangle {
        objectName: "switchTrackFill"
        anchors.fill: parent
        radius: height / 2
        color: track.isOn ? Theme.primary : track.offColor
        Behavior on color {
            ColorAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: Theme.easeOut }
        }
    }

    Rectangle {
        objectName: "switchKnob"
        width: track.knob
        height: track.knob
        radius: track.knob / 2
        y: track.inset
        x: track.isOn ? track.width - track.knob - track.inset : track.inset
        color: track.isOn ? track.knobWhenOn : Theme.primary
        Behavior on x {
            NumberAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: Theme.easeOut }
        }
        Behavior on color {
            ColorAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: Theme.easeOut }
        }
    }
}
