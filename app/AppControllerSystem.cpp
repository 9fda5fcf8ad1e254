// Screen-recording permission, launch at login, sleep, wake and session events.
#include "app/AppController.h"

#include <cmath>

#include "platform/Log.h"

namespace snoozle {

// The permission and the login item live in AppControllerPermission.cpp.

// ---- sleep, wake, session and display changes ------------------------------------------------

namespace {

constexpr double wakeOpeningMaxAngle = 25;

bool isCurtains(const FoldStyle& style) { return style.rawValue() == "Curtains V3"; }

}  // namespace

// The system and the display both announce a sleep; the first one tears down.
void AppController::willSleep() {
    if (sleeping_) return;
    const auto angle = sensor().angle();
    pendingWakeOpening_ = enabled_ && angle && std::isfinite(*angle) && *angle <= wakeOpeningMaxAngle;
    if (isCurtains(style_) && state_.isClosing) curtainBeforeSleep_ = state_;
    sleeping_ = true;
    cancelPreparedFilter();
    state_.reset(std::nullopt, std::nullopt);
    closePlayer();
    stopWakeOpening();
    stopDemo();
    // The stream stops within this call, after the panel is gone and before the sleep delay lock
    // is let go, instead of on the next turn of the event loop.
    const auto capture = std::move(capture_);
    if (capture) logger_.info("Desktop capture and overlay stopped before sleep");
    stopCapture();
    if (capture) capture->stop();
    sensor().disconnect();
    if (preview_) preview_->pause();
}

void AppController::didWake() {
    if (!sleeping_) return;
    sleeping_ = false;
    lidCycle_ = LidCloseCycle();
    prepareOverlay();
    sensor().start();
    refreshSystemState();
    if (pendingWakeOpening_) {
        beginWakeOpening();
    } else {
        updateEffect();
    }
}

void AppController::sessionResignedActive() {
    sessionIsActive_ = false;
    cancelPreparedFilter();
    if (isCurtains(style_) && state_.isClosing) curtainBeforeSleep_ = state_;
    state_.reset(std::nullopt, std::nullopt);
    if (wakeOpeningProgress_) pendingWakeOpening_ = true;  // replayed on return
    stopWakeOpening();
    stopCapture();
}

void AppController::sessionBecameActive() {
    sessionIsActive_ = true;
    prepareOverlay();
    if (pendingWakeOpening_) {
        beginWakeOpening();
        return;
    }
    curtainBeforeSleep_.reset();
    updateEffect();
}

void AppController::displayChanged() {
    cancelPreparedFilter();
    prepareOverlay();
    state_.reset(sensor().angle(), now());
    stopCapture();
    updateEffect();
}

}  // namespace snoozle
