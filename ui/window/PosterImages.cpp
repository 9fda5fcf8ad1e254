#include "ui/window/PosterImages.h"

#include "ui/window/Theme.h"

#include <QLinearGradient>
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

QString PosterSource::cardUrl(const QString& rawMode, int radius) const {
    return QStringLiteral("image://%1/%2/card/%3/%4")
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
    const bool isCard = parts.size() == 4 && parts[1] == QLatin1String("card");
    // The posters live on the main thread; an asynchronous Image gets none.
    if ((parts.size() == 2 || isCard) && QThread::currentThread() == source_.thread())
        image = source_.image(QUrl::fromPercentEncoding(parts.back().toUtf8()));
    const bool sized = requestedSize.isValid() && !requestedSize.isEmpty();
    if (isCard) {
        // Before the card is laid out it asks without a size: a face of the usual proportions.
        image = cardFace(image, sized ? requestedSize : QSize(296, 200), parts[2].toDouble());
    } else if (!image.isNull() && sized && requestedSize != image.size())
        image = image.scaled(requestedSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    if (size) *size = image.size();
    return image;
}

QImage PosterImageProvider::cardFace(const QImage& poster, QSize size, double radius) {
    QImage face(size, QImage::Format_ARGB32_Premultiplied);
    face.fill(Qt::black);
    if (size.isEmpty()) return face;
    {
        QPainter painter(&face);
        if (!poster.isNull()) {
            const QImage filled = poster.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            painter.drawImage(QPointF((size.width() - filled.width()) / 2.0, (size.height() - filled.height()) / 2.0),
                              filled);
        }
        if (size.height() > 56) {
            QColor shade = Theme::background.toQColor();
            QLinearGradient gradient(0, 56, 0, size.height());
            shade.setAlphaF(0);
            gradient.setColorAt(0, shade);
            shade.setAlphaF(0.85);
            gradient.setColorAt(1, shade);
            painter.fillRect(QRectF(0, 56, size.width(), size.height() - 56), gradient);
        }
    }
    // The rounded outline, filled with the face, keeps its corners antialiased.
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, QBrush(face));
    // The resting border: white at 8 %, 1 wide inside the edge.
    QPainterPath edge;
    edge.addRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), radius - 0.5, radius - 0.5);
    painter.setPen(QPen(QColor(255, 255, 255, 20), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(edge);
    return out;
}

}  // namespace snoozle::ui
