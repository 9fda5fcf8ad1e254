import QtQuick
import QtQuick.Controls
import Snoozle.Window 1.0

// The help tooltip of a control, shown while the pointer rests over it.
Item {
    id: tip

    property string text: ""
    property bool shown: false

    anchors.fill: parent

    ToolTip {
        id: bubble
        objectName: "helpTipBubble"
        text: tip.text
        visible: tip.shown && tip.text.length > 0
        delay: 600
        padding: 6
        width: Math.min(implicitWidth, 360)
        contentItem: Text {
            text: bubble.text
            font.pixelSize: 11
            color: Theme.primary
            wrapMode: Text.Wrap
        }
        background: Rectangle {
            color: Theme.chip
            radius: 5
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.1)
        }
    }
}
