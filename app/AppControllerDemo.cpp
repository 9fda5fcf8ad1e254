// The desktop demo and the opening played after a wake with the lid down.
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/AppController.h"

namespace snoozle {

namespace {

// Drives two timed effects: a desktop demo and an opening after wake. Each has an optional
// progress value that, while set, outranks the lid in updateEffect(); its timer recomputes the
// value from the clock and calls updateEffect() again. Clearing the value hands control back to
// the lid. The wake opening waits at full progress until the overlay's first frame calls
// releaseWakeOpening(), except that the curtains style resumes its saved fold state instead.
bool isCurtains(const FoldStyle& style) { return style.rawValue() == "Curtains V3"; }

}  // namespace

float AppController::demoProgressAt(double elapsed) {
    // The curve rests at 0 for the first and last tenth and peaks at 1 halfway; at 30% of the
    // duration x is 0.25, the sine 0.707 and the result 0.5.
    const double x = (elapsed / demoDuration - 0.1) / 0.8;
    const double p = x >= 0 ? std::sin(std::min(x, 1.0) * std::numbers::pi) : 0.0;
    return static_cast<float>(p * p);
}

float AppController::wakeReleaseProgressAt(double elapsed) {
    const double u = elapsed / wakeReleaseDuration;
    // Written as a negation so that NaN also gives 0; at half the duration the cubic below gives
    // 0.125.
    if (!(u < 1)) return 0;
    return static_cast<float>(std::pow(1 - std::max(u, 0.0), 3));
}

std::unique_ptr<platform::RepeatingTimer> AppController::makeTimer(double tolerance, std::function<void()> tick) {
    const auto& factory = services_.timers ? services_.timers : (services_.timers = platform::mainLoopTimers());
    return factory(systemTimerInterval, tolerance, std::move(tick));
}

// ---- desktop demo ---------------------------------------------------------------------------

void AppController::tryDesktop() {
    if (isUIPreview_) {
        openPlayer(ui_->inspected().value_or(ui_->selectedMode()));
        return;
    }
    beginDesktopDemo();
}

void AppController::beginDesktopDemo() {
    if (!enabled_) {
        setEnabled(true, true);
        if (!enabled_) return;  // screen recording refused
    }
    stopDemo();
    clearRandomSelection();
    // Must follow stopDemo(), which sets this flag to false and clears the progress.
    ui_->setDemoRunning(true);
    demoStart_ = now();
    state_.reset(sensor().angle(), demoStart_);
    demoProgress_ = 0.0f;
    QPointer<AppController> weak(this);
    demoTimer_ = makeTimer(0, [weak] {
        if (weak) weak->demoTick();
    });
    updateEffect();
}

void AppController::demoTick() {
    const double t = now() - demoStart_;
    if (t >= demoDuration) {
        stopDemo();
    } else {
        demoProgress_ = demoProgressAt(t);
    }
    updateEffect();
}

void AppController::stopDemo() {
    demoTimer_.reset();
    demoProgress_.reset();
    state_.reset(sensor().angle(), now());
    ui_->setDemoRunning(false);
}

// ---- wake opening ---------------------------------------------------------------------------

void AppController::beginWakeOpening() {
    // Leaving here keeps the request pending, so a later call can still play it.
    if (!pendingWakeOpening_ || !enabled_ || !sessionIsActive_ || !ui_->hasScreenCapturePermission()) return;
    const auto angle = sensor().angle();
    if (!angle) {
        pendingWakeOpening_ = false;
        curtainBeforeSleep_.reset();
        updateEffect();
        return;
    }
    pendingWakeOpening_ = false;
    if (!isCurtains(style_)) {
        wakeOpeningTimer_.reset();
        wakeOpeningProgress_ = 1.0f;
        updateEffect();  // the overlay's first frame starts the release
        return;
    }
    if (curtainBeforeSleep_) {
        FoldState resumed = *curtainBeforeSleep_;
        resumed.resumeOpening(*angle, now());
        state_ = resumed;
    }
    curtainBeforeSleep_.reset();
    updateEffect();
}

void AppController::releaseWakeOpening() {
    if (!wakeOpeningProgress_ || wakeOpeningTimer_) return;
    // The clock starts here, not at wake, so the capture's start-up takes nothing from the
    // release.
    wakeOpeningStart_ = now();
    QPointer<AppController> weak(this);
    wakeOpeningTimer_ = makeTimer(0.002, [weak] {
        if (weak) weak->wakeReleaseTick();
    });
}

void AppController::wakeReleaseTick() {
    const double elapsed = now() - wakeOpeningStart_;
    wakeOpeningProgress_ = wakeReleaseProgressAt(elapsed);
    updateEffect();
    if (elapsed / wakeReleaseDuration >= 1) {
        wakeOpeningTimer_.reset();
        wakeOpeningProgress_.reset();
        updateEffect();  // the lid decides from here on
    }
}

void AppController::stopWakeOpening() {
    wakeOpeningTimer_.reset();
    wakeOpeningProgress_.reset();
}

}  // namespace snoozle
