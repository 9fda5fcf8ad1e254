import QtQuick
import Snoozle.Settings 1.0

// A filled circle with a check mark cut out of it.
Canvas {
    property color color: "white"
    onColorChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const r = Math.min(width, height) / 2
        ctx.fillStyle = color
        ctx.beginPath()
        ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI)
        ctx.fill()
        ctx.globalCompositeOperation = "destination-out"
        ctx.lineWidth = r * 0.28
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        ctx.beginPath()
        ctx.moveTo(width / 2 - r * 0.45, height / 2 + r * 0.02)
        ctx.lineTo(width / 2 - r * 0.1, height / 2 + r * 0.36)
        ctx.lineTo(width / 2 + r * 0.48, height / 2 - r * 0.32)
        ctx.stroke()
    }
}
