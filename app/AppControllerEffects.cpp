// Lid samples and effect switching.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/AppController.h"
#include "app/MenuModel.h"
#include "lid/EffectCategory.h"
#include "platform/UserDefaults.h"

namespace snoozle {

namespace {

// Turns lid angles and user choices into one effect progress and decides when the overlay session
// runs. sensorChanged() feeds the fold state, and updateEffect() then picks the source, with the
// demo first, the wake opening next and the lid last, and starts, steers or ends the capture.
// setEnabled() is the gate: it checks permission, resets the fold state and prepares or tears down
// the overlay. style_ is the saved choice, while randomLidStyle_ covers it for lid movements until
// clearRandomSelection().
constexpr const char* permissionMissingText = "Allow screen recording to use this effect on your desktop.";
constexpr const char* activityReason = "Monitor lid gestures in the background";

// A finite value limited to its range; anything else keeps the current value.
double limited(double value, double current, double low, double high) {
    // NaN and infinities return current; with the range 0.6 to 1.5, a value of 2 becomes 1.5.
    return std::isfinite(value) ? std::clamp(value, low, high) : current;
}

}  // namespace

void AppController::track(const std::string& name, const std::string& key) {
    if (services_.usage) services_.usage->track(name, key);
}

FoldStyle AppController::shownStyle() const {
    // A demo shows the chosen style even when a random pick is in force.
    if (demoProgress_) return style_;
    return randomLidStyle_.value_or(style_);
}

bool AppController::requestScreenCapture() {
    defaults_->set("screenCapturePrompted", true);
    // X11 has no prompt: access is whatever the display grants now.
    return services_.preflightScreenCapture && services_.preflightScreenCapture();
}

// ---- lid samples --------------------------------------------------------------------------

void AppController::sensorChanged(std::optional<double> angle) {
    ui_->setLidAngle(angle);
    const double t = now();

    if (!enabled_ || sleeping_ || !sessionIsActive_ || demoProgress_) {
        // Resetting on each sample keeps movement made while paused or during a demo from counting
        // as a gesture later.
        state_.reset(angle, t);
        return;
    }

    // Both flags are read before sample() changes the state, so the end of a movement can be
    // noticed below.
    const bool wasClosing = state_.isClosing;
    const bool wasFalling = state_.presentation.from > state_.presentation.to;
    state_.sample(angle, t);

    std::optional<double> confirmedFrom;
    if (!wasClosing && state_.isClosing) confirmedFrom = state_.gestureStartAngle;

    // observe() stands first so that the cycle is tracked even with random mode off.
    if (lidCycle_.observe(angle, confirmedFrom) && ui_->randomMode()) {
        const FoldStyle excluded = randomLidStyle_.value_or(style_);
        if (const auto pick = ui_->randomEffect(excluded, ui_->featuredModes())) {
            randomLidStyle_ = *pick;
            state_.style = *pick;
            if (hasOverlayRenderer()) setOverlayStyle(*pick);
            if (hasOverlayWindow()) applyOverlayWindowLevel();
            ui_->setEffectMode(EffectMode(*pick));
        }
    }

    // Comes after the random pick, so the event names the style that this closing shows.
    if (confirmedFrom) track("lid_close", state_.style.cardID());

    if (state_.isClosing) {
        // A closing lid takes over from a wake opening, which would otherwise outrank it in
        // updateEffect().
        if (wakeOpeningProgress_) stopWakeOpening();
        updateEffect();
        return;
    }
    const bool falling = state_.presentation.from > state_.presentation.to;
    // The flags from before the sample grant one more update after a movement ends, and a live
    // renderer or pending capture keeps updates coming until the session is closed.
    if (wasClosing || falling || wasFalling || hasOverlayRenderer() || hasCaptureTask()) updateEffect();
}

void AppController::updateEffect() {
    const double t = now();
    // Lid playback begins once the overlay has a frame, not while the capture is still starting.
    if (overlayHasFrame_) state_.beginPlayback(t);

    const bool lidMoving = state_.isClosing || state_.presentation.from > state_.presentation.to;
    float progress = 0;
    std::optional<LidMotion> motion;
    if (demoProgress_) {
        progress = *demoProgress_;
    } else if (wakeOpeningProgress_) {
        progress = *wakeOpeningProgress_;
    } else if (lidMoving) {
        motion = state_.presentation;
        progress = motion->value(t);
    }

    ui_->setEffectProgress(static_cast<double>(progress));
    // motion is empty while a demo or wake opening supplies the progress.
    if (hasOverlayRenderer()) setOverlayLidMotion(motion, demoProgress_.has_value());

    if (isUIPreview_) return;
    if (!enabled_ || sleeping_ || !sessionIsActive_) {
        stopCapture();
        return;
    }

    float target = 0;
    if (demoProgress_) {
        target = *demoProgress_;
    } else if (wakeOpeningProgress_) {
        target = *wakeOpeningProgress_;
    } else if (lidMoving) {
        target = state_.progress;
    } else {
        // The lid rests: fade the overlay out through its own smoothing, then end the session.
        if (!(hasOverlayRenderer() && overlayDrawnProgress() > 0)) {
            // With no renderer this also cancels a start still under way, as when the lid rests
            // again before the stream is up.
            stopCapture();
            return;
        }
        setOverlayTarget(0);
        wakeOverlay(t);
        return;
    }

    if (!hasOverlayRenderer()) {
        // A start already under way is left alone; streamStarted() calls back here to pass on the
        // target.
        if (!hasCaptureTask()) beginCapture();
        return;
    }
    setOverlayTarget(target);
    wakeOverlay(t);
}

// ---- switching the effect ---------------------------------------------------------------

void AppController::setEnabled(bool on, bool remember) {
    if (on) {
        bool permitted = false;
        if (isUIPreview_) {
            permitted = ui_->hasScreenCapturePermission();
        } else {
            permitted = services_.preflightScreenCapture && services_.preflightScreenCapture();
            if (!permitted) {
                permitted = requestScreenCapture();
                ui_->setScreenCapturePermission(permitted);
            }
        }
        if (!permitted) {
            ui_->setStatusKind(InterfaceStatusKind::permission);
            ui_->setStatusText(QString::fromUtf8(permissionMissingText));
            // enabled_ keeps its old value here, so callers must read it to learn whether the
            // switch worked.
            return;
        }
    }

    state_.reset(services_.sensor->angle(), now());
    enabled_ = on;

    if (!on) {
        clearRandomSelection();
        sensorActivity_.reset();
    } else if (!isUIPreview_ && !sensorActivity_ && services_.activity) {
        sensorActivity_ = services_.activity->begin(activityReason);
    }

    ui_->setEffectEnabled(on);
    ui_->setEffectMode(on ? EffectMode(shownStyle()) : EffectMode::off());
    if (remember) defaults_->set("followLidEnabled", on);
    // Cleared here, which is why fail() stores its message after calling setEnabled().
    lastError_.reset();
    if (pauseItem_) pauseItem_->setTitle(on ? QStringLiteral("Turn effect off") : QStringLiteral("Turn effect on"));

    if (on) {
        // Asks for the engine and filter ahead of time, so the first closing need not be what
        // requests them.
        prepareOverlay();
    } else {
        cancelPreparedOverlay();
        pendingWakeOpening_ = false;
        curtainBeforeSleep_.reset();
        stopWakeOpening();
        stopDemo();
        stopCapture();
    }

    updateStylePreview(false);
    updateStatus();
    updateEffect();
}

void AppController::clearRandomSelection() {
    lidCycle_ = LidCloseCycle();
    randomLidStyle_.reset();
    state_.style = style_;
    ui_->setEffectMode(enabled_ ? EffectMode(style_) : EffectMode::off());
    if (hasOverlayRenderer()) setOverlayStyle(style_);
    if (hasOverlayWindow()) applyOverlayWindowLevel();
}

void AppController::changeStyle(const FoldStyle& newStyle) {
    // Set before clearRandomSelection(), which copies style_ into the fold state and any live
    // overlay.
    style_ = newStyle;
    clearRandomSelection();
    ui_->setSelectedMode(EffectMode(newStyle));
    defaults_->set("style", newStyle.cardID());
    updateStylePreview(true);
}

// ---- the views' effect operations ---------------------------------------------------------

void AppController::setEffectMode(const EffectMode& mode) {
    if (!mode.foldStyle) {
        setEnabled(false, true);
        return;
    }
    const FoldStyle chosen = *mode.foldStyle;
    ui_->setInspected(std::nullopt);
    // The style changes first, so that setEnabled() publishes the mode and status text of the new
    // one.
    changeStyle(chosen);
    setEnabled(true, true);
    track("effect_select", chosen.cardID());
}

void AppController::pickRandomEffect() {
    const auto pick = ui_->randomEffect(style_, ui_->visibleModes());
    if (!pick) return;
    ui_->setInspected(std::nullopt);
    changeStyle(*pick);
    ui_->setEffectMode(enabled_ ? EffectMode(*pick) : EffectMode::off());
}

void AppController::setRandomMode(bool on) {
    ui_->setRandomMode(on);
    defaults_->set("randomMode", on);
    if (!on) clearRandomSelection();
    track(on ? "random_on" : "random_off", "");
}

void AppController::setMotionSettings(const MotionSettings& requested) {
    const MotionSettings old = state_.settings;
    // Values outside the ranges the settings are read back with never reach the fold state.
    MotionSettings settings = requested;
    settings.startAngle = limited(requested.startAngle, old.startAngle, 70, 150);
    settings.sensitivity = limited(requested.sensitivity, old.sensitivity, 0.6, 1.5);
    settings.holdDuration = limited(requested.holdDuration, old.holdDuration, 0.25, 1.8);

    ui_->setMotionSettings(settings);
    state_.settings = settings;
    settings.save(*defaults_);
    // A gesture measured with the old values is dropped; when other settings change, or a rejected
    // NaN kept the old value, it carries on.
    if (settings.startAngle != old.startAngle || settings.sensitivity != old.sensitivity ||
        settings.holdDuration != old.holdDuration) {
        state_.reset(services_.sensor->angle(), now());
    }
    updateEffect();
}

void AppController::toggleFavorite(const EffectMode& mode) {
    if (!mode.foldStyle) return;
    auto favorites = ui_->favorites();
    // erase() returns the number removed, so one call both removes a favorite and tells whether it
    // was there.
    const bool removing = favorites.erase(mode) > 0;
    if (!removing) favorites.insert(mode);
    ui_->setFavorites(favorites);
    track(removing ? "favorite_remove" : "favorite_add", mode.foldStyle->cardID());

    std::vector<std::string> stored;
    // Walking the gallery order gives the saved list a fixed order and leaves out modes that it
    // does not contain.
    for (const auto& listed : EffectMode::galleryOrder()) {
        if (listed.foldStyle && favorites.contains(listed)) stored.push_back(listed.foldStyle->cardID());
    }
    defaults_->set("favorites", stored);
}

void AppController::setCategory(EffectCategory category) {
    ui_->setCategory(category);
    defaults_->set("category", std::string(rawValue(category)));
}

void AppController::showTab(AppTab tab) {
    // Counted when settings opens from another tab, not when it is shown again.
    if (tab == AppTab::settings && ui_->tab() != AppTab::settings) track("settings_open", "");
    ui_->setTab(tab);
    updateStylePreview(false);
}

}  // namespace snoozle
