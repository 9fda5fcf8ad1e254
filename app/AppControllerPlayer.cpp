// The sample player.
#include "app/AppController.h"

namespace snoozle {

void AppController::closePlayer() {
    // Stopping the player's clock arrives with the player.
    if (!ui_->playback()) return;
    ui_->setPlayback(std::nullopt);
    updateStylePreview(false);
}

// The player's operations arrive with the player.
void AppController::openPlayer(const EffectMode&) {}
void AppController::togglePlayback() {}
void AppController::restartPlayback() {}
void AppController::scrub(double, bool) {}
void AppController::startSorting() {}
void AppController::selectNumbers(const std::optional<std::vector<std::array<float, 2>>>&) {}
void AppController::fileNumbers(int) {}

}  // namespace snoozle
