import QtQuick
import Snoozle.Window 1.0

// A button without chrome: it draws its content, and its whole rectangle takes the click.
// `pressedOpacity` and `pressedScale` say how the content looks while it is held down.
Item {
    id: button

    default property alias content: body.data
    readonly property alias pressed: area.pressed
    readonly property alias hovered: area.containsMouse
    property string helpText: ""
    property real pressedOpacity: 1
    property real pressedScale: 1

    signal clicked()

    implicitWidth: body.childrenRect.width
    implicitHeight: body.childrenRect.height
    activeFocusOnTab: enabled
    Accessible.role: Accessible.Button
    Accessible.focusable: true
    Accessible.onPressAction: button.clicked()
    Keys.onSpacePressed: button.clicked()

    Item {
        id: body
        objectName: "buttonBody"
        anchors.fill: parent
        opacity: area.pressed ? button.pressedOpacity : 1
        scale: area.pressed ? button.pressedScale : 1

        Behavior on opacity {
            NumberAnimation { duration: 100; easing.type: Easing.BezierSpline; easing.bezierCurve: Theme.easeOut }
        }
        Behavior on scale {
            NumberAnimation { duration: 100; easing.type: Easing.BezierSpline; easing.bezierCurve: Theme.easeOut }
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }

    HelpTip {
        objectName: "helpTip"
        text: button.helpText
        shown: area.containsMouse
    }
}
