#pragma once

#include <array>
#include <optional>
#include <vector>

#include "app/AppUITypes.h"
#include "lid/EffectCategory.h"
#include "lid/EffectMode.h"
#include "lid/MotionSettings.h"

namespace snoozle {

// The controller's operations that views invoke. Views change application state only through
// these (and the two settings toggles that write their own keys).
class AppUIActions {
public:
    virtual ~AppUIActions() = default;

    virtual void showTab(AppTab tab) = 0;
    virtual void setEnabled(bool on) = 0;  // remembered
    virtual void setEffectMode(const EffectMode& mode) = 0;
    virtual void setCategory(EffectCategory category) = 0;
    virtual void toggleFavorite(const EffectMode& mode) = 0;
    virtual void pickRandomEffect() = 0;
    virtual void setRandomMode(bool on) = 0;
    virtual void setMotionSettings(const MotionSettings& settings) = 0;
    virtual void openScreenRecordingSettings() = 0;
    virtual void setLaunchAtLogin(bool on) = 0;
    virtual void checkForUpdates() = 0;
    virtual void openPlayer(const EffectMode& mode) = 0;
    virtual void closePlayer() = 0;
    virtual void togglePlayback() = 0;
    virtual void restartPlayback() = 0;
    virtual void scrub(double progress, bool ended) = 0;
    virtual void startSorting() = 0;
    virtual void selectNumbers(const std::optional<std::vector<std::array<float, 2>>>& stroke) = 0;
    virtual void fileNumbers(int bin) = 0;
};

}  // namespace snoozle
