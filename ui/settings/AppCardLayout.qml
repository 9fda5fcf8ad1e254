import QtQuick
import Snoozle.Window 1.0
import Snoozle.Settings 1.0

// The layout of the launch-at-login and screen-recording cards: title over caption, then the
// card's controls at the trailing edge.
SettingsCard {
    id: card
    property string title
    property string caption
    default property alias controls: controlHolder.data

    padding: 28

    Item {
        width: parent.width
        height: Math.max(texts.implicitHeight, controlHolder.childrenRect.height)

        Column {
            id: texts
            anchors.left: parent.left
            anchors.right: controlHolder.left
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16
            Text {
                width: parent.width
                wrapMode: Text.WordWrap
                text: card.title
                color: Theme.primary
                font.pixelSize: 17
            }
            Text {
                objectName: "caption"
                width: parent.width
                wrapMode: Text.WordWrap
                text: card.caption
                color: Theme.tertiary
                font.pixelSize: 13
            }
        }
        Item {
            id: controlHolder
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
    }
}
