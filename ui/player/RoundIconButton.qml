import QtQuick
import Snoozle.Window 1.0

// A round icon button: the symbol in the primary colour over a dark circle that is also the hit
// area, with the window's press feedback.
PressableButtonStyle {
    id: button

    property string symbol: ""
    property real size: 44
    property string label: ""

    width: size
    height: size
    Accessible.name: label

    Rectangle {
        width: button.size
        height: button.size
        radius: button.size / 2
        color: Qt.rgba(54 / 255, 59 / 255, 68 / 255, 1)

        SymbolIcon {
            anchors.centerIn: parent
            name: button.symbol
            color: Theme.primary
            size: Math.round(button.size * 0.36)
        }
    }
}
