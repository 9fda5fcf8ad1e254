/*
 * Limits and formats the lid motion settings, and predicts the progress a given lid angle would
 * produce. Edits pass through withValue, which always sanitises the whole set. The prediction
 * feeds a local FoldState with made-up time, so it touches no live state and does not wait.
 */
#include "ui/settings/LidResponse.h"

#include <algorithm>
#include <cmath>

#include "lid/FoldState.h"
#include "lid/FoldStyle.h"

namespace snoozle::ui {

namespace {

// The finite test must come first, because NaN would pass through max and min unchanged. Infinity
// also yields the fallback, not the nearer bound.
double clampedOr(double value, double fallback, LidResponse::Range range) {
    if (!std::isfinite(value)) return fallback;
    return std::min(std::max(value, range.lower), range.upper);
}

QString fixed2(double value) { return QString::number(value, 'f', 2); }

}  // namespace

// Only the bounds are applied, not the step: a start angle of 70.4 stays 70.4.
MotionSettings LidResponse::sanitized(MotionSettings s) {
    s.startAngle = clampedOr(s.startAngle, MotionSettings::defaultStartAngle, startAngleRange);
    s.sensitivity = clampedOr(s.sensitivity, MotionSettings::defaultSensitivity, sensitivityRange);
    s.holdDuration = clampedOr(s.holdDuration, MotionSettings::defaultHoldDuration, holdDurationRange);
    return s;
}

// Fields other than the edited one are corrected too if they were out of range.
MotionSettings LidResponse::withValue(const MotionSettings& current, Field field, double value) {
    MotionSettings s = current;
    switch (field) {
    case Field::startAngle: s.startAngle = value; break;
    case Field::sensitivity: s.sensitivity = value; break;
    case Field::holdDuration: s.holdDuration = value; break;
    }
    return sanitized(s);
}

bool LidResponse::isDefault(const MotionSettings& s) { return s == MotionSettings(); }

// An exact, case-sensitive match on the raw mode string.
bool LidResponse::holdFollowsHinge(const QString& selectedModeRaw) {
    return selectedModeRaw == QStringLiteral("Curtains V3");
}

QString LidResponse::degreesText(double degrees) {
    return QString::number(std::round(degrees), 'f', 0) + QChar(0x00B0);
}

QString LidResponse::sensitivityText(double sensitivity) { return fixed2(sensitivity) + QChar(0x00D7); }

QString LidResponse::holdText(double seconds) { return fixed2(seconds) + QLatin1Char('s'); }

QString LidResponse::percentText(double progress, const QLocale& locale) {
    const double percent = std::isfinite(progress) ? progress * 100 : 0;
    return locale.toString(percent, 'f', 0) + locale.percent();
}

double LidResponse::simulatedProgress(double testAngle, const MotionSettings& settings) {
    // Below 0 degrees every sample resets the fold state; without this a huge negative angle
    // would make a long sweep.
    if (!(testAngle >= 0) || !std::isfinite(testAngle)) return 0;
    FoldState state(settings, FoldStyle::Case::duo);
    constexpr double frame = 1.0 / 60;
    double a = 140;
    double t = 0;
    do {
        // The last step lands exactly on the target, which ends the loop: for 100.5 the samples
        // run 139 down to 101, then 100.5. A target of 139 or more takes a single sample.
        a = a - 1 < testAngle ? testAngle : a - 1;
        state.sample(a, t);
        state.beginPlayback(t);
        t += frame;
    } while (a > testAngle);
    // Time runs on from the sweep, so the rest follows the last moving sample by one ordinary
    // frame.
    for (int i = 0; i < 20; ++i) {
        state.sample(testAngle, t);
        state.beginPlayback(t);
        t += frame;
    }
    // A presentation heading to a lower value counts as releasing, so its progress is still
    // reported after closing has ended.
    const bool releasing = state.presentation.from > state.presentation.to;
    return state.isClosing || releasing ? static_cast<double>(state.progress) : 0.0;
}

}  // namespace snoozle::ui
