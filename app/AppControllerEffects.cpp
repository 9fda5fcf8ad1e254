// Lid samples and effect switching.
#include "app/AppController.h"
#include "platform/UserDefaults.h"

namespace snoozle {

void AppController::sensorChanged(std::optional<double> angle) {
    ui_->setLidAngle(angle);
    // Feeding the fold state and driving the overlay arrive with the overlay session.
}

void AppController::setEnabled(bool on, bool remember) {
    // The permission request, the fold-state reset, the activity token and the overlay
    // preparation arrive with the overlay session.
    enabled_ = on;
    ui_->setEffectEnabled(on);
    ui_->setEffectMode(on ? EffectMode(randomLidStyle_.value_or(style_)) : EffectMode::off());
    if (remember) defaults_->set("followLidEnabled", on);
    lastError_.reset();
    updateStylePreview(false);
    updateStatus();
}

void AppController::showTab(AppTab tab) {
    ui_->setTab(tab);
    updateStylePreview(false);
}

// The views' remaining effect operations arrive with the gallery.
void AppController::setEffectMode(const EffectMode&) {}
void AppController::setCategory(EffectCategory) {}
void AppController::toggleFavorite(const EffectMode&) {}
void AppController::pickRandomEffect() {}
void AppController::setRandomMode(bool) {}
void AppController::setMotionSettings(const MotionSettings&) {}

}  // namespace snoozle
