/*
 * Hands posters to QML through image addresses: url() puts the generation and the percent-encoded
 * mode into one, and requestImage() takes the mode out again. The generation only makes the
 * address differ, so that an image cached under the old one is not reused; the lookup ignores it.
 */
#include "ui/window/PosterImages.h"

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

void PosterSource::invalidate() {
    ++generation_;
    emit generationChanged();
}

QImage PosterImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    QImage image;
    // The posters live on the main thread; an asynchronous Image gets none.
    const int slash = id.indexOf(QLatin1Char('/'));
    if (slash >= 0 && QThread::currentThread() == source_.thread())
        image = source_.image(QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8()));
    // The result covers the requested size and can exceed it on one side: a 400 × 200 poster
    // requested at 100 × 100 becomes 200 × 100. A request with a zero side keeps the original
    // size.
    if (!image.isNull() && requestedSize.isValid() && !requestedSize.isEmpty() && requestedSize != image.size())
        image = image.scaled(requestedSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    if (size) *size = image.size();
    return image;
}

}  // namespace snoozle::ui
