/*
 * Shows one picture from a poster source, scaled to cover a rounded area, or a plain fill without
 * one. A new source, a new mode or the source's generationChanged leads to reload, which fetches
 * the picture again; paint uses only that stored copy. Radius and fill affect drawing alone and
 * just repaint.
 */
#include "ui/settings/PosterThumbnail.h"

#include <QPainter>
#include <QPainterPath>

namespace snoozle::ui {

PosterThumbnail::PosterThumbnail(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setOpaquePainting(false);
}

void PosterThumbnail::setPosters(PosterSource* posters) {
    if (posters == posters_) return;
    // The old source must be cut off first, or its changes would go on triggering reloads.
    // Disconnecting an empty handle does nothing.
    QObject::disconnect(generation_);
    posters_ = posters;
    if (posters) generation_ = connect(posters, &PosterSource::generationChanged, this, &PosterThumbnail::reload);
    emit postersChanged();
    reload();
}

void PosterThumbnail::setMode(const QString& mode) {
    if (mode == mode_) return;
    mode_ = mode;
    emit modeChanged();
    reload();
}

void PosterThumbnail::setRadius(double radius) {
    if (radius == radius_) return;
    radius_ = radius;
    emit radiusChanged();
    update();
}

void PosterThumbnail::setFill(const QColor& fill) {
    if (fill == fill_) return;
    fill_ = fill;
    emit fillChanged();
    update();
}

void PosterThumbnail::reload() {
    const bool had = !picture_.isNull();
    picture_ = posters_ ? posters_->image(mode_) : QImage();
    // Signals only when a picture appears or disappears, because hasPicture is all that QML reads;
    // swapping one picture for another just repaints.
    if (had != !picture_.isNull()) emit pictureChanged();
    update();
}

void PosterThumbnail::paint(QPainter* painter) {
    const QRectF area(0, 0, width(), height());
    QPainterPath shape;
    shape.addRoundedRect(area, radius_, radius_);
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Returning here also keeps a zero picture size out of the divisions below.
    if (picture_.isNull() || picture_.width() <= 0 || picture_.height() <= 0) {
        painter->fillPath(shape, fill_);
        return;
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->setClipPath(shape);
    // Aspect fill: scale to cover, centred.
    const double scale = std::max(area.width() / picture_.width(), area.height() / picture_.height());
    // A 160 by 90 picture in an 80 by 80 area scales by 80/90 to about 142 by 80. It starts near x
    // -31, and the clip cuts both sides.
    const QSizeF drawn(picture_.width() * scale, picture_.height() * scale);
    const QRectF target((area.width() - drawn.width()) / 2, (area.height() - drawn.height()) / 2, drawn.width(),
                        drawn.height());
    painter->drawImage(target, picture_);
}

}  // namespace snoozle::ui
