import QtQuick
import Snoozle.Window 1.0

// The hero's bubble while something stands in the way: a symbol, the whole status sentence and
// the button that fixes it. It takes no space while all is well.
Item {
    id: notice

    readonly property string kind: ui.statusKind
    readonly property bool shown: kind === "permission" || kind === "error"
    // The width it may take; never more than 440.
    property real availableWidth: 440

    visible: shown
    implicitWidth: shown ? bubble.width : 0
    implicitHeight: shown ? bubble.height : 0

    Rectangle {
        id: bubble
        objectName: "statusNoticeBubble"
        readonly property real fixedWidth: 12 + symbol.width + 10 + 10 + button.width + 12

        width: Math.max(fixedWidth, Math.min(Math.min(notice.availableWidth, 440), fixedWidth + sentence.implicitWidth))
        height: Math.max(symbol.height, sentence.height, button.height) + 16
        radius: 8
        color: Qt.rgba(0, 0, 0, 0.5)

        SymbolIcon {
            id: symbol
            objectName: "statusNoticeSymbol"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            size: 14
            name: notice.kind === "error" ? "warning-triangle" : "lock"
            color: notice.kind === "error" ? Theme.systemRed : Theme.systemYellow
        }
        Text {
            id: sentence
            objectName: "statusNoticeText"
            x: symbol.x + symbol.width + 10
            anchors.verticalCenter: parent.verticalCenter
            width: bubble.width - bubble.fixedWidth
            text: ui.statusText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Qt.rgba(1, 1, 1, 0.86)
        }
        PushButton {
            id: button
            objectName: "statusNoticeButton"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            title: notice.kind === "error" ? qsTr("Retry") : qsTr("Allow…")
            // The kind at the moment of the click decides.
            onClicked: {
                if (ui.statusKind === "error") actions.setEnabled(true)
                else actions.openScreenRecordingSettings()
            }
        }
    }
}
