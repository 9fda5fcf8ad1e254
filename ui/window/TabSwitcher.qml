import QtQuick
import Snoozle.Window 1.0

// The two tabs in the toolbar's centre; the selected one is underlined. A click always asks the
// controller for its tab, also when it is already selected.
Row {
    id: switcher

    spacing: 40
    leftPadding: 8
    rightPadding: 8

    Repeater {
        model: [
            { title: qsTr("Effects"), value: "effects" },
            { title: qsTr("Settings"), value: "settings" }
        ]

        delegate: PlainButton {
            id: tab

            required property var modelData
            readonly property bool selected: ui.tab === modelData.value

            objectName: "tab-" + modelData.value
            anchors.verticalCenter: parent.verticalCenter
            width: label.implicitWidth
            height: label.implicitHeight + 24
            Accessible.name: modelData.title
            Accessible.selectable: true
            Accessible.selected: selected
            onClicked: actions.showTab(modelData.value)

            Text {
                id: label
                y: 12
                text: tab.modelData.title
                font.pixelSize: 14
                font.bold: true
                color: tab.selected ? Theme.primary : Theme.tertiary
            }
            Rectangle {
                objectName: "tabUnderline"
                width: label.width
                height: 2
                y: label.y + label.height - height + 11
                color: Theme.primary
                opacity: tab.selected ? 1 : 0
            }
        }
    }
}
