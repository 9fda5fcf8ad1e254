import QtQuick
import Snoozle.Window 1.0

// The die: the animation of the last roll (resting on its last frame before the first roll),
// or the symbol of the final face without the animation file or with Reduce Motion.
Item {
    id: icon

    property DiceRollState roll: null
    readonly property int finalFace: roll ? roll.finalFace : 5
    readonly property bool animated: animation.available && !ui.reduceMotion

    implicitWidth: animated ? 29.7 : symbol.width
    implicitHeight: animated ? 29.7 : symbol.height
    Accessible.ignored: true

    SymbolIcon {
        id: symbol
        objectName: "dieSymbol"
        anchors.centerIn: parent
        visible: !icon.animated
        name: "die-" + icon.finalFace
        size: 17
        color: Theme.primary
    }

    DiceAnimation {
        id: animation
        objectName: "dieAnimation"
        anchors.centerIn: parent
        width: 29.7
        height: 29.7
        visible: icon.animated
        faces: icon.roll ? icon.roll.faces : [5, 3, 6, 5]
        progress: 1
    }

    // Every roll plays the animation once from the start.
    NumberAnimation {
        id: playback
        target: animation
        property: "progress"
        from: 0
        to: 1
        duration: animation.duration
    }
    Connections {
        target: icon.roll
        function onRolled() {
            if (icon.animated) playback.restart()
        }
    }
}
