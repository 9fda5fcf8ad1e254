/*
 * Paints the newest frame of a shared frames object. A new frame only schedules a repaint, and
 * paint() reads whatever frame is current by then, so several frames between two repaints cost one
 * painting.
 */
#include "ui/window/PreviewImageItem.h"

#include <QPainter>
#include <QtQml/qqml.h>

#include <algorithm>

namespace snoozle::ui {

PreviewImageItem::PreviewImageItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // This promises that every pixel gets painted; the black fill at the start of paint() keeps
    // the promise, even without a frame.
    setOpaquePainting(true);
}

void PreviewImageItem::setFrames(PreviewFrames* frames) {
    if (frames == frames_) return;
    // Otherwise the former frames object would go on causing repaints here.
    if (connection_) disconnect(connection_);
    frames_ = frames;
    if (frames_) connection_ = connect(frames_, &PreviewFrames::frameChanged, this, [this] { update(); });
    emit framesChanged();
    update();
}

void PreviewImageItem::paint(QPainter* painter) {
    const QRectF bounds = boundingRect();
    painter->fillRect(bounds, Qt::black);
    if (!frames_ || frames_->frame().isNull() || bounds.isEmpty()) return;
    const QImage& frame = frames_->frame();
    // The larger ratio makes the frame cover the item. A 1600 × 1000 frame in a 400 × 400 item
    // gives max(0.25, 0.4) = 0.4, so it is drawn 640 × 400 from x = -120 and loses 120 on each
    // side.
    const double scale = std::max(bounds.width() / frame.width(), bounds.height() / frame.height());
    const QSizeF drawn(frame.width() * scale, frame.height() * scale);
    const QPointF origin((bounds.width() - drawn.width()) / 2, (bounds.height() - drawn.height()) / 2);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(origin, drawn), frame);
}

void registerWindowTypes() {
    static const bool registered = [] {
        qmlRegisterType<PreviewImageItem>("Snoozle.Window", 1, 0, "PreviewImage");
        qmlRegisterUncreatableType<PreviewFrames>("Snoozle.Window", 1, 0, "PreviewFrames",
                                                  QStringLiteral("Provided by the application"));
        return true;
    }();
    (void)registered;
}

}  // namespace snoozle::ui
