// The overlay capture session.
//
// Minimal bodies until the overlay session is built: no capture is ever started, so no panel, no
// overlay renderer and no capture task exist, and every operation on them does nothing. The
// overlay issue replaces all of this file.
#include "app/AppController.h"

namespace snoozle {

// Nothing to prepare, start or stop yet.
void AppController::prepareOverlay() {}
void AppController::beginCapture() {}
void AppController::cancelPreparedOverlay() {}
void AppController::stopCapture() { overlayHasFrame_ = false; }

bool AppController::hasCaptureTask() const { return false; }
bool AppController::hasOverlayWindow() const { return false; }
bool AppController::hasOverlayRenderer() const { return false; }

// Seams to the overlay renderer and its panel.
void AppController::setOverlayStyle(const FoldStyle&) {}
void AppController::setOverlayTarget(float) {}
float AppController::overlayDrawnProgress() const { return 0; }
void AppController::setOverlayLidMotion(const std::optional<LidMotion>&, bool) {}
void AppController::wakeOverlay(double) {}
void AppController::applyOverlayWindowLevel() {}

}  // namespace snoozle
