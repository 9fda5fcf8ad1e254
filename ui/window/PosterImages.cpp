#include "ui/window/PosterImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QThread>
#include <QUrl>

namespace snoozle::ui {

QString PosterSource::url(const QString& rawMode) const {
    if (image(rawMode).isNull()) return {};
    return QStringLiteral("image://%1/%2/%3")
        .arg(QLatin1String(PosterImageProvider::providerId))
        .arg(generation_)
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(rawMode)));
}

QString PosterSource::roundedUrl(const QString& rawMode, int radius) const {
    if (image(rawMode).isNull()) return {};
    return QStringLiteral("image://%1/%2/rounded/%3/%4")
        .arg(QLatin1String(PosterImageProvider::providerId))
        .arg(generation_)
        .arg(radius)
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(rawMode)));
}

void PosterSource::invalidate() {
    ++generation_;
    emit generationChanged();
}

QImage PosterImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    QImage image;
    const QStringList parts = id.split(QLatin1Char('/'));
    const bool isRounded = parts.size() == 4 && parts[1] == QLatin1String("rounded");
    // The posters live on the main thread; an asynchronous Image gets none.
    if ((parts.size() == 2 || isRounded) && QThread::currentThread() == source_.thread())
        image = source_.image(QUrl::fromPercentEncoding(parts.back().toUtf8()));
    const bool sized = requestedSize.isValid() && !requestedSize.isEmpty();
    if (!image.isNull() && isRounded && sized)
        image = rounded(image, requestedSize, parts[2].toDouble());
    else if (!image.isNull() && sized && requestedSize != image.size())
        image = image.scaled(requestedSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    if (size) *size = image.size();
    return image;
}

QImage PosterImageProvider::rounded(const QImage& image, QSize size, double radius) {
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (image.isNull() || size.isEmpty()) return out;
    const QImage filled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    // Filling the shape with the picture keeps the corners antialiased (a clip path would not).
    QBrush brush(filled);
    brush.setTransform(QTransform::fromTranslate((size.width() - filled.width()) / 2.0,
                                                 (size.height() - filled.height()) / 2.0));
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillPath(shape, brush);
    return out;
}

}  // namespace snoozle::ui
