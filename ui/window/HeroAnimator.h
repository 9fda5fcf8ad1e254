#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QTimer>

#include <functional>

#include "ui/window/PreviewSurface.h"

namespace snoozle::ui {



// Plays the shown mode in the hero's preview: about 30 times a second, while the preview can be
// seen, it sets the renderer's progress on the loop of the style's sweep. Any change of mode,
// Reduce Motion or sample playback starts the loop again from the flat rest; nothing runs while a
// sample plays, with Reduce Motion or for "Off".
class HeroAnimator : public QObject {
    Q_OBJECT
    Q_PROPERTY(snoozle::ui::PreviewSurface* surface READ surface WRITE setSurface NOTIFY surfaceChanged)
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool samplePlaying READ samplePlaying WRITE setSamplePlaying NOTIFY samplePlayingChanged)
    // The preview's host, and the scroll view it must intersect to be seen.
    Q_PROPERTY(QQuickItem* host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(QQuickItem* viewport READ viewport WRITE setViewport NOTIFY viewportChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    using Clock = std::function<double()>;  // seconds, monotonic

    explicit HeroAnimator(QObject* parent = nullptr);

    PreviewSurface* surface() const { return surface_; }
    void setSurface(PreviewSurface* surface);
    const QString& mode() const { return mode_; }
    void setMode(const QString& mode);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool on);
    bool samplePlaying() const { return samplePlaying_; }
    void setSamplePlaying(bool on);
    QQuickItem* host() const { return host_; }
    void setHost(QQuickItem* host);
    QQuickItem* viewport() const { return viewport_; }
    void setViewport(QQuickItem* viewport);
    bool running() const { return timer_.isActive(); }

    // Tests: the clock the loop reads (the system's monotonic clock by default); restarts the loop.
    void setClock(Clock clock);
    // One pass of the loop, as the timer runs it.
    void tick();
    // Whether the preview can be seen: its window is exposed and not minimised and the host lies
    // at least partly inside the viewport.
    bool previewVisible() const;

signals:
    void surfaceChanged();
    void modeChanged();
    void reduceMotionChanged();
    void samplePlayingChanged();
    void hostChanged();
    void viewportChanged();
    void runningChanged();

private:
    void restart();

    QPointer<PreviewSurface> surface_;
    QString mode_;
    bool reduceMotion_ = false;
    bool samplePlaying_ = false;
    QPointer<QQuickItem> host_;
    QPointer<QQuickItem> viewport_;
    Clock clock_;
    QTimer timer_;
    double sweep_ = 0;
    double start_ = 0;
    bool continuous_ = false;
};

}  // namespace snoozle::ui
