import QtQuick
import Snoozle.Window 1.0

// Stands in for an empty gallery list.
Rectangle {
    id: panel

    implicitHeight: content.height + 112
    height: visible ? implicitHeight : 0
    radius: 18
    color: Theme.card

    Column {
        id: content
        anchors.horizontalCenter: parent.horizontalCenter
        y: 56
        spacing: 12

        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "heart"
            size: 28
            color: Theme.secondary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("No favorites yet")
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: Theme.primary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Use the heart on any effect to save it here.")
            font.pixelSize: 13
            color: Theme.secondary
        }
        Item {
            width: browse.width
            height: browse.height + 6
            anchors.horizontalCenter: parent.horizontalCenter
            PressableButtonStyle {
                id: browse
                objectName: "browseAllEffects"
                y: 6
                width: browseText.implicitWidth + 32
                height: 34
                Accessible.name: browseText.text
                onClicked: actions.setCategory("all")
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: "white"
                    Text {
                        id: browseText
                        anchors.centerIn: parent
                        text: qsTr("Browse all effects")
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: "black"
                    }
                }
            }
        }
    }
}
