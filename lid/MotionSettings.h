#pragma once

namespace snoozle {

namespace platform {
class UserDefaults;
}

// The user's lid response: where a closing gesture may begin, how quickly the effect rises with
// lid travel, how long the lid must rest before the effect plays back, and the progress curve.
struct MotionSettings {
    static constexpr double defaultStartAngle = 135;
    static constexpr double defaultSensitivity = 1.0;
    static constexpr double defaultHoldDuration = 0.85;

    double startAngle = defaultStartAngle;     // degrees
    double sensitivity = defaultSensitivity;   // factor
    double holdDuration = defaultHoldDuration; // seconds
    bool earlyPeak = false;

    MotionSettings() = default;
    MotionSettings(double startAngle, double sensitivity, double holdDuration, bool earlyPeak)
        : startAngle(startAngle), sensitivity(sensitivity), holdDuration(holdDuration), earlyPeak(earlyPeak) {}

    // Reads the stored settings; missing, unconvertible or non-finite values read as the defaults,
    // the others are clamped to their ranges.
    explicit MotionSettings(const platform::UserDefaults& defaults);

    // Stores exactly these values (the ranges apply when they are read back).
    void save(platform::UserDefaults& defaults) const;

    friend bool operator==(const MotionSettings&, const MotionSettings&) = default;
};

}  // namespace snoozle
