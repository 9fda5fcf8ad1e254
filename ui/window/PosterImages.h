#pragma once

#include <QImage>
#include <QObject>
#include <QQuickImageProvider>

#include <functional>

namespace snoozle::ui {

// A mode's poster by raw value: the rendered one, else the mode's fallback still, else a null
// image. Called on the main thread.
using PosterLookup = std::function<QImage(const QString& rawMode)>;

// Posters for QML. Views show `posters.url(mode)` in a synchronous Image; the address carries the
// generation, so new posters replace the old ones in every view.
class PosterSource final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int generation READ generation NOTIFY generationChanged)

public:
    explicit PosterSource(PosterLookup lookup, QObject* parent = nullptr)
        : QObject(parent), lookup_(std::move(lookup)) {}

    int generation() const { return generation_; }
    // The address of the mode's poster, or an empty string when it has none.
    Q_INVOKABLE QString url(const QString& rawMode) const;
    QImage image(const QString& rawMode) const { return lookup_ ? lookup_(rawMode) : QImage(); }

public slots:
    // The posters changed: every view asks again.
    void invalidate();

signals:
    void generationChanged();

private:
    PosterLookup lookup_;
    int generation_ = 0;
};

// "image://poster/<generation>/<raw value>".
class PosterImageProvider final : public QQuickImageProvider {
public:
    static constexpr const char* providerId = "poster";

    explicit PosterImageProvider(const PosterSource& source)
        : QQuickImageProvider(QQuickImageProvider::Image), source_(source) {}

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    const PosterSource& source_;
};

}  // namespace snoozle::ui
