import QtQuick
import Snoozle.Window 1.0
import Snoozle.Settings 1.0

// The title and caption of a described switch; the caption wraps and stops 16 pt before the switch.
Column {
    property string title
    property string caption
    width: parent ? parent.width : implicitWidth
    spacing: 16
    rightPadding: 16

    Text {
        text: parent.title
        color: Theme.primary
        font.pixelSize: 17
        width: parent.width - parent.rightPadding
        wrapMode: Text.WordWrap
    }
    Text {
        text: parent.caption
        color: Theme.tertiary
        font.pixelSize: 13
        width: parent.width - parent.rightPadding
        wrapMode: Text.WordWrap
    }
}
