import QtQuick
import QtQuick.Controls

// The help tooltip of a control, shown while the pointer rests over it.
Item {
    id: tip

    property string text: ""
    property bool shown: false

    anchors.fill: parent
    ToolTip.text: tip.text
    ToolTip.visible: tip.shown && tip.text.length > 0
    ToolTip.delay: 600
}
