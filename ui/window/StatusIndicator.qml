import QtQuick
import Snoozle.Window 1.0

// The toolbar's status: a coloured dot and a short title. While something stands in the way it
// is a button that runs the one fix; while all is well it is shown on the effects page only.
Item {
    id: indicator

    readonly property string kind: ui.statusKind
    readonly property bool actionable: kind === "permission" || kind === "error"
    readonly property bool shown: actionable || ui.tab === "effects"
    readonly property color color: kind === "permission" ? Theme.systemYellow
                                  : kind === "error" ? Theme.systemRed
                                  : ui.isEffectEnabled ? Qt.rgba(158 / 255, 195 / 255, 146 / 255, 1)
                                  : Theme.tertiary
    readonly property string title: kind === "permission" ? qsTr("Allow screen recording")
                                  : kind === "error" ? qsTr("Effect stopped · Retry")
                                  : ui.isEffectEnabled ? qsTr("Ready for lid close")
                                  : qsTr("Effect off")

    function action() {
        if (kind === "permission") actions.openScreenRecordingSettings()
        else if (kind === "error") actions.setEnabled(true)
    }

    visible: shown
    implicitWidth: shown ? row.implicitWidth + 63 : 0
    implicitHeight: row.implicitHeight

    PlainButton {
        id: button
        objectName: "statusIndicatorButton"
        enabled: indicator.actionable
        width: row.implicitWidth
        height: indicator.height
        helpText: indicator.actionable ? ui.statusText : ""
        Accessible.role: indicator.actionable ? Accessible.Button : Accessible.StaticText
        Accessible.name: indicator.title
        onClicked: indicator.action()

        Row {
            id: row
            height: button.height
            spacing: 9

            Rectangle {
                objectName: "statusDot"
                anchors.verticalCenter: parent.verticalCenter
                width: 6
                height: 6
                radius: 3
                color: indicator.color
            }
            Text {
                objectName: "statusTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: indicator.title
                font.pixelSize: 12
                color: Theme.secondary
            }
        }
    }
}
