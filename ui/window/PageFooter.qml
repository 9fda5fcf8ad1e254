import QtQuick
import Snoozle.Window 1.0

// The small print at the foot of a page: a rule, the sentence and, when asked for, a reminder of
// the global shortcut.
Column {
    id: footer

    property string text: ""
    property bool showsShortcut: false

    spacing: 11
    bottomPadding: 18

    Rectangle {
        objectName: "footerRule"
        width: footer.width
        height: 1
        color: Qt.rgba(37 / 255, 40 / 255, 47 / 255, 1)
    }

    Item {
        width: footer.width
        height: Math.max(sentence.implicitHeight, shortcut.implicitHeight)

        Text {
            id: sentence
            objectName: "footerText"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - (footer.showsShortcut ? shortcutBox.width + 16 : 0))
            elide: Text.ElideRight
            text: footer.text
            font.pixelSize: 12
            color: Theme.tertiary
        }

        Item {
            id: shortcutBox
            objectName: "footerShortcut"
            visible: footer.showsShortcut
            anchors.right: parent.right
            width: shortcut.implicitWidth + 116
            height: parent.height

            Text {
                id: shortcut
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Super+Alt+L  Toggle")
                font.pixelSize: 11
                color: Theme.tertiary
            }
            MouseArea {
                id: tipArea
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.NoButton
            }
            HelpTip {
                objectName: "footerShortcutTip"
                text: qsTr("Super+Alt+L toggles the effect. Escape turns it off while it covers the screen.")
                shown: tipArea.containsMouse
            }
        }
    }
}
