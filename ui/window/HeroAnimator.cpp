/*
 * Drives a preview renderer from a timer. Changes of mode, Reduce Motion, sample playback or clock
 * end in restart(), which decides whether the timer runs and stores the sweep and start time that
 * tick() reads. tick() derives the progress from elapsed time, not from a count of ticks, so late
 * or skipped ticks do not slow the loop. Surface, host and viewport are read afresh on each tick,
 * so changing them leaves the loop where it is.
 */
#include "ui/window/HeroAnimator.h"

#include <QQuickRenderControl>
#include <QQuickWindow>

#include <chrono>

#include "app/PreviewRenderer.h"
#include "lid/EffectMode.h"
#include "ui/window/GalleryGeometry.h"
#include "ui/window/PreviewSurface.h"

namespace snoozle::ui {

namespace {

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

HeroAnimator::HeroAnimator(QObject* parent) : QObject(parent), clock_(&monotonicSeconds) {
    // A coarse timer may drift by some percent of its interval, which would show as uneven motion
    // at 33 ms.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(33);
    connect(&timer_, &QTimer::timeout, this, &HeroAnimator::tick);
}

void HeroAnimator::setSurface(PreviewSurface* surface) {
    if (surface_ == surface) return;
    surface_ = surface;
    emit surfaceChanged();
}

void HeroAnimator::setMode(const QString& mode) {
    // Setting the same mode again must not throw a running loop back to its start.
    if (mode_ == mode) return;
    mode_ = mode;
    emit modeChanged();
    restart();
}

void HeroAnimator::setReduceMotion(bool on) {
    if (reduceMotion_ == on) return;
    reduceMotion_ = on;
    emit reduceMotionChanged();
    restart();
}

void HeroAnimator::setSamplePlaying(bool on) {
    if (samplePlaying_ == on) return;
    samplePlaying_ = on;
    emit samplePlayingChanged();
    restart();
}

void HeroAnimator::setHost(QQuickItem* host) {
    if (host_ == host) return;
    host_ = host;
    emit hostChanged();
}

void HeroAnimator::setViewport(QQuickItem* viewport) {
    if (viewport_ == viewport) return;
    viewport_ = viewport;
    emit viewportChanged();
}

void HeroAnimator::setClock(Clock clock) {
    // An empty function brings back the default clock. The restart is needed because `start_` was
    // read from the old clock, and a difference between two clocks means nothing.
    clock_ = clock ? std::move(clock) : Clock(&monotonicSeconds);
    restart();
}

void HeroAnimator::restart() {
    const bool wasRunning = timer_.isActive();
    timer_.stop();
    const auto mode = EffectMode::fromRawValue(mode_.toStdString());
    // An unknown name or a mode without a fold style leaves the timer stopped; `sweep_` and
    // `start_` then keep old values, which tick() does not reach.
    if (!samplePlaying_ && !reduceMotion_ && mode && mode->foldStyle) {
        sweep_ = mode->foldStyle->previewTiming().sweep;
        continuous_ = mode_ == QLatin1String("Curtains V3") || mode_ == QLatin1String("Garland");
        start_ = clock_();
        timer_.start();
    }
    // Restarting a loop that was already running leaves it active before and after, so no signal
    // is sent for it.
    if (wasRunning != timer_.isActive()) emit runningChanged();
}

bool HeroAnimator::previewVisible() const {
    if (!host_ || !host_->isVisible()) return false;
    QQuickWindow* window = host_->window();
    if (!window) return false;
    // In a widget the scene's window is offscreen: the widget's own window is the one shown.
    QWindow* onScreen = QQuickRenderControl::renderWindowFor(window);
    // The lookup gives null for a window that no render control drives; that window is itself the
    // one on screen.
    if (!onScreen) onScreen = window;
    if (!onScreen->isExposed() || onScreen->visibility() == QWindow::Minimized ||
        onScreen->visibility() == QWindow::Hidden)
        return false;
    // Both rectangles are in scene coordinates, so scrolling is accounted for. Touching edges do
    // not count: with an area from y = 0 to 600, a host at y = 600 is unseen and one at y = 599 is
    // seen.
    const QRectF shown = host_->mapRectToScene(QRectF(0, 0, host_->width(), host_->height()));
    const QRectF area = viewport_ ? viewport_->mapRectToScene(QRectF(0, 0, viewport_->width(), viewport_->height()))
                                  : QRectF(QPointF(0, 0), window->size());
    return shown.intersects(area);
}

void HeroAnimator::tick() {
    // tick() is public, so it can be called with the timer stopped. A skipped pass leaves `start_`
    // alone: when the preview is seen again, it continues at the position the elapsed time gives.
    if (!timer_.isActive() || samplePlaying_ || !surface_ || !surface_->renderer() || !previewVisible()) return;
    surface_->renderer()->setProgressImmediately(hero::progress(clock_() - start_, sweep_), continuous_);
}

}  // namespace snoozle::ui
