import QtQuick
import Snoozle.Window 1.0
import Snoozle.Settings 1.0

// One labelled slider of the lid response: title and value, the slider, a sentence under it.
Column {
    id: row
    property string title
    property string detail
    property real value
    property real from
    property real to
    property real step
    property string valueText
    signal moved(real value)

    spacing: 0
    opacity: enabled ? 1 : 0.5

    Item {
        width: row.width
        height: Math.max(titleText.implicitHeight, valueLabel.implicitHeight)
        Text {
            id: titleText
            anchors.verticalCenter: parent.verticalCenter
            text: row.title
            color: Theme.primary
            font.pixelSize: 17
        }
        Item {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(76, valueLabel.implicitWidth)
            height: valueLabel.implicitHeight
            MonospacedDigitsText {
                id: valueLabel
                objectName: "valueText"
                color: Theme.primary
                text: row.valueText
                font.pixelSize: 17
                font.bold: true
            }
        }
    }
    Item { width: 1; height: 15 }
    SettingsSlider {
        objectName: "slider"
        width: row.width
        label: row.title
        value: row.value
        from: row.from
        to: row.to
        step: row.step
        onMoved: (value) => row.moved(value)
    }
    Item { width: 1; height: 15 }
    Text {
        objectName: "detail"
        width: row.width
        text: row.detail
        color: Theme.tertiary
        font.pixelSize: 13
        wrapMode: Text.WordWrap
    }
}
