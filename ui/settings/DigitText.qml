import QtQuick
import Snoozle.Window 1.0
import Snoozle.Settings 1.0

// Text whose digits sit in cells of one width, so a changing number does not shift.
Row {
    id: digits
    property string text
    property color color: Theme.primary
    property font font

    TextMetrics {
        id: zero
        font: digits.font
        text: "0"
    }

    Repeater {
        model: digits.text.length
        Text {
            readonly property string character: digits.text.charAt(index)
            text: character
            color: digits.color
            font: digits.font
            width: character >= "0" && character <= "9" ? zero.advanceWidth : implicitWidth
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
