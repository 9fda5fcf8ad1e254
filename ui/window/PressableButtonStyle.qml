import QtQuick
import Snoozle.Window 1.0

// The custom button of every page: while pressed its content shows at 75 % opacity, shrunk to
// 98 % about its centre, easing out over 0.1 s.
PlainButton {
    pressedOpacity: 0.75
    pressedScale: 0.98
}
