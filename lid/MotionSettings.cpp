#include "lid/MotionSettings.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/UserDefaults.h"

namespace snoozle {
namespace {

constexpr const char* startAngleKey = "motionStartAngle";
constexpr const char* sensitivityKey = "motionSensitivity";
constexpr const char* holdDurationKey = "motionHoldDuration";
constexpr const char* earlyPeakKey = "motionEarlyPeak";

double readClamped(const platform::UserDefaults& defaults, const std::string& key, double fallback, double low,
                   double high) {
    // Only a stored number (or Boolean) converts; a string, even a numeric one, reads as absent.
    const auto stored = defaults.object(key);
    if (!stored || !(stored->is_number() || stored->is_boolean())) return fallback;
    const double value = stored->is_boolean() ? (stored->get<bool>() ? 1.0 : 0.0) : stored->get<double>();
    if (!std::isfinite(value)) return fallback;
    return std::clamp(value, low, high);
}

}  // namespace

MotionSettings::MotionSettings(const platform::UserDefaults& defaults)
    : startAngle(readClamped(defaults, startAngleKey, defaultStartAngle, 70, 150)),
      sensitivity(readClamped(defaults, sensitivityKey, defaultSensitivity, 0.6, 1.5)),
      holdDuration(readClamped(defaults, holdDurationKey, defaultHoldDuration, 0.25, 1.8)),
      earlyPeak(defaults.boolValue(earlyPeakKey)) {}

void MotionSettings::save(platform::UserDefaults& defaults) const {
    // A non-finite double is written as null by the JSON store and so reads back as the default.
    defaults.set(startAngleKey, startAngle);
    defaults.set(sensitivityKey, sensitivity);
    defaults.set(holdDurationKey, holdDuration);
    defaults.set(earlyPeakKey, earlyPeak);
}

}  // namespace snoozle
