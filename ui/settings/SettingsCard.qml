import QtQuick
import Snoozle.Window 1.0
import Snoozle.Settings 1.0

// A rounded panel holding one card's content, padded on every edge. The content is laid out at
// the card's width; the card is as tall as its content unless given more.
Rectangle {
    id: card
    property real padding: 28
    default property alias content: holder.data

    color: SettingsColors.panel
    radius: 20
    implicitHeight: holder.childrenRect.height + 2 * padding

    Item {
        id: holder
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        height: Math.max(0, card.height - 2 * card.padding)
    }
}
