/*
 * Draws a symbol from the resources in one flat colour. requestImage() splits the id at its first
 * slash into name and colour, taking white when there is no slash, and render() does the drawing;
 * on failure the image is null and the reported size empty.
 */
#include "ui/window/SymbolImageProvider.h"

#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace snoozle::ui {

QImage SymbolImageProvider::render(const QString& name, const QColor& tint, QSize size) {
    // The name becomes part of a resource path, so slashes, dots and capitals are refused.
    static const QRegularExpression validName(QStringLiteral("^[a-z0-9-]+$"));
    if (!validName.match(name).hasMatch() || !tint.isValid()) return {};
    QSvgRenderer svg(QStringLiteral(":/snoozle/symbols/%1.svg").arg(name));
    if (!svg.isValid()) return {};
    if (size.width() <= 0 && size.height() <= 0) size = QSize(24, 24);
    const QSizeF natural = svg.defaultSize().isEmpty() ? QSizeF(24, 24) : QSizeF(svg.defaultSize());
    // A side of zero or less follows the natural proportions: a 48 × 24 symbol requested at height
    // 12 gets the width 12 × 48 / 24 = 24. The minimum of 1 keeps a very narrow symbol from
    // rounding to an empty image.
    if (size.width() <= 0) size.setWidth(qMax(1, qRound(size.height() * natural.width() / natural.height())));
    if (size.height() <= 0) size.setHeight(qMax(1, qRound(size.width() * natural.height() / natural.width())));

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.setAspectRatioMode(Qt::KeepAspectRatio);
    svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    // Keep the shape, take the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The fill takes on the alpha already drawn, so the background stays transparent and the edges
    // stay smooth, while the SVG's own colours are replaced.
    painter.fillRect(image.rect(), tint);
    painter.end();
    return image;
}

QImage SymbolImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const int slash = id.indexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? id : id.left(slash);
    const QColor tint = slash < 0 ? QColor(Qt::white) : QColor(QLatin1Char('#') + id.mid(slash + 1));
    QImage image = render(name, tint, requestedSize);
    if (size) *size = image.size();
    return image;
}

}  // namespace snoozle::ui
