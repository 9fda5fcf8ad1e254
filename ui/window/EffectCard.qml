import QtQuick
import Snoozle.Window 1.0

// One gallery tile: the effect's poster with its name and tagline, the selection stroke and
// badge, the heart and (on hover) play buttons, and the keyboard focus ring. The face comes as
// one picture with its corners already rounded, so dozens of cards need no masks.
Item {
    id: card

    property string mode: ""
    property string name: ""
    property string tagline: ""
    // An address from posters.cardUrl: the face with its poster (or none) and gradient.
    property string faceUrl: ""
    property bool isSelected: false
    property bool isFavorite: false
    property bool isFocused: false
    property string badge: qsTr("Selected")
    property bool showsBadge: false
    readonly property bool isHovering: hover.hovered
    readonly property real radius: 14

    signal select()
    signal preview()
    signal favorite()

    implicitWidth: 300
    // Whole pixels, so the face picture is drawn without resampling.
    height: Math.round(width / 1.48)

    Accessible.role: Accessible.Button
    Accessible.name: card.name
    Accessible.description: card.tagline
    Accessible.selectable: true
    Accessible.selected: card.isSelected
    Accessible.onPressAction: card.select()

    HoverHandler { id: hover }

    // A click anywhere on the face selects (the buttons above take their own clicks).
    MouseArea {
        objectName: "cardClickArea"
        anchors.fill: parent
        onClicked: card.select()
    }

    // The face: black, the poster, the gradient, drawn and rounded in one picture.
    Rectangle {
        objectName: "cardBlackFace"
        anchors.fill: parent
        radius: card.radius
        color: "black"
        visible: face.status !== Image.Ready
    }
    Image {
        id: face
        objectName: "cardFace"
        anchors.fill: parent
        source: card.faceUrl
        sourceSize: Qt.size(Math.round(card.width), Math.round(card.height))
        asynchronous: false
        smooth: false
    }
    Column {
        x: 18
        width: parent.width - 36
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        spacing: 10
        Text {
            objectName: "cardName"
            width: parent.width
            text: card.name
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 22
            font.weight: Font.Bold
            color: Theme.primary
        }
        Text {
            objectName: "cardTagline"
            width: parent.width
            text: card.tagline
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            font.pixelSize: 12
            color: Theme.secondary
        }
    }

    // Border and badge never take the pointer. The face picture carries the resting border (white
    // at 8 %); this stroke draws the selection, or brightens the border to 22 % on hover.
    Rectangle {
        objectName: "cardBorder"
        anchors.fill: parent
        radius: card.radius
        color: "transparent"
        // Over the resting 8 %, a stroke of a gives 0.08 + a × 0.92: 22 % at a ≈ 0.152.
        property real hoverAlpha: card.isHovering ? (0.22 - 0.08) / 0.92 : 0
        visible: card.isSelected || hoverAlpha > 0
        border.width: card.isSelected ? 2 : 1
        border.color: card.isSelected ? Theme.primary : Qt.rgba(1, 1, 1, hoverAlpha)
        enabled: false
        Behavior on hoverAlpha {
            NumberAnimation { duration: 120; easing.type: Easing.BezierSpline; easing.bezierCurve: Theme.easeOut }
        }
    }
    Rectangle {
        objectName: "cardBadge"
        visible: card.showsBadge
        enabled: false
        x: 14
        y: 14
        width: badgeRow.width + 20
        height: 24
        radius: 12
        color: Theme.primary
        Row {
            id: badgeRow
            anchors.centerIn: parent
            spacing: 6
            readonly property color tint: Qt.rgba(23 / 255, 23 / 255, 26 / 255, 1)
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "checkmark"
                size: 9
                color: badgeRow.tint
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: card.badge
                font.pixelSize: 11
                font.weight: Font.Bold
                color: badgeRow.tint
            }
        }
    }

    PressableButtonStyle {
        objectName: "cardHeart"
        readonly property bool shown: card.isFavorite || card.isHovering
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        width: 36
        height: 36
        visible: opacity > 0
        enabled: shown
        opacity: shown ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: 120; easing.type: Easing.BezierSpline; easing.bezierCurve: Theme.easeOut }
        }
        helpText: card.isFavorite ? qsTr("Remove from Favorites") : qsTr("Add to Favorites")
        Accessible.name: card.isFavorite ? qsTr("Remove ") + card.name + qsTr(" from Favorites")
                                         : qsTr("Add ") + card.name + qsTr(" to Favorites")
        onClicked: card.favorite()
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.65)
            SymbolIcon {
                anchors.centerIn: parent
                name: card.isFavorite ? "heart-fill" : "heart"
                size: 15
                color: Theme.primary
            }
        }
    }

    PressableButtonStyle {
        objectName: "cardPlay"
        anchors.centerIn: parent
        width: 44
        height: 44
        visible: opacity > 0
        enabled: card.isHovering
        opacity: card.isHovering ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: 120; easing.type: Easing.BezierSpline; easing.bezierCurve: Theme.easeOut }
        }
        helpText: qsTr("Preview ") + card.name
        Accessible.name: qsTr("Preview ") + card.name
        onClicked: card.preview()
        // The shadow: black at 30 %, 8 soft, 2 down.
        Repeater {
            model: 4
            Rectangle {
                x: -index * 2
                y: 2 - index * 2
                width: 44 + index * 4
                height: 44 + index * 4
                radius: width / 2
                color: Qt.rgba(0, 0, 0, 0.3 / 4)
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "white"
            SymbolIcon {
                anchors.centerIn: parent
                anchors.horizontalCenterOffset: 1.5
                name: "play"
                size: 17
                color: "black"
            }
        }
    }

    Rectangle {
        objectName: "cardFocusRing"
        visible: card.isFocused
        enabled: false
        anchors.fill: parent
        anchors.margins: -5
        radius: 19
        color: "transparent"
        border.width: 3
        border.color: Theme.focus
    }
}
