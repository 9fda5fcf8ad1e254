import QtQuick

// A line of text whose digits each take the same width (the widest digit's), so changing numbers
// do not shift the text. The bundled font has no tabular-figures switch the toolkit can reach.
Row {
    id: line

    property string text: ""
    property font font
    property color color: "white"
    readonly property real digitWidth: {
        let widest = 0
        for (let d = 0; d <= 9; ++d) widest = Math.max(widest, metrics.advanceWidth(String(d)))
        return Math.ceil(widest)
    }

    FontMetrics {
        id: metrics
        font: line.font
    }

    Repeater {
        model: line.text.length

        Text {
            required property int index
            readonly property string character: line.text.charAt(index)
            readonly property bool isDigit: character >= "0" && character <= "9"

            width: isDigit ? line.digitWidth : implicitWidth
            horizontalAlignment: Text.AlignHCenter
            text: character
            font: line.font
            color: line.color
        }
    }
}
