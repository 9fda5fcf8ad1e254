#pragma once

#include <QLocale>
#include <QString>

#include "lid/MotionSettings.h"

namespace snoozle::ui {

// The rules of the lid response card and the lid preview card that need no view.
struct LidResponse {
    enum class Field { startAngle, sensitivity, holdDuration };

    struct Range {
        double lower;
        double upper;
        double step;
    };
    static constexpr Range startAngleRange{70, 150, 1};
    static constexpr Range sensitivityRange{0.6, 1.5, 0.05};
    static constexpr Range holdDurationRange{0.25, 1.8, 0.05};

    // A copy of `current` with one number replaced, then each number made finite (its default)
    // and clamped into its range; the early-peak flag passes through.
    static MotionSettings withValue(const MotionSettings& current, Field field, double value);
    static MotionSettings sanitized(MotionSettings settings);

    // Whether the reset button has nothing to do.
    static bool isDefault(const MotionSettings& settings);

    // The hold row is disabled (and explained) for the style that follows the hinge.
    static bool holdFollowsHinge(const QString& selectedModeRaw);

    // Value texts, shown verbatim: "135°", "1.00×", "0.85s". Degrees round halves away from zero.
    static QString degreesText(double degrees);
    static QString sensitivityText(double sensitivity);
    static QString holdText(double seconds);
    // "42%" in the given locale's digits, no fraction digits.
    static QString percentText(double progress, const QLocale& locale = QLocale());

    // What a close of the lid down to `testAngle` would give with `settings`: a fresh fold state
    // fed a sweep from 140 degrees down to the angle at 60 samples a second, then a third of a
    // second of rest there; its target progress while it is closing or releasing, else 0.
    static double simulatedProgress(double testAngle, const MotionSettings& settings);
};

}  // namespace snoozle::ui
