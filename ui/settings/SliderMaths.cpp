/*
 * Converts between slider values, pointer positions and key presses without keeping state. Pointer
 * and key input are limited to the range before they are snapped, and a NaN counts as the lower
 * end.
 */
#include "ui/settings/SliderMaths.h"

#include <algorithm>
#include <cmath>

namespace snoozle::ui {

namespace {

// The number of decimals a step is written with (0.05 -> 2, 1 -> 0), at most 9.
int decimals(double step) {
    double scale = 1;
    for (int digits = 0; digits < 9; ++digits) {
        const double scaled = step * scale;
        // The tolerance absorbs binary rounding. A step of 0.05 is tried as 0.05, 0.5 and 5; the
        // third is whole, so the answer is 2.
        if (std::abs(scaled - std::round(scaled)) <= 1e-9 * std::max(1.0, scaled)) return digits;
        scale *= 10;
    }
    return 9;
}

}  // namespace

double SliderMaths::fraction(double value, double lower, double upper) {
    if (!(upper - lower > 0)) return 0;
    const double clamped = std::min(std::max(value, lower), upper);
    if (std::isnan(clamped)) return 0;
    return (clamped - lower) / (upper - lower);
}

double SliderMaths::snap(double value, double step) {
    if (!(step > 0) || !std::isfinite(value)) return value;
    const double snapped = std::round(value / step) * step;
    const double scale = std::pow(10.0, decimals(step));
    // Removes the noise of the multiplication: 3 steps of 0.1 give 0.30000000000000004, which
    // becomes 3 after scaling and rounding, then 0.3.
    const double tidy = std::round(snapped * scale) / scale;
    return std::isfinite(tidy) ? tidy : snapped;
}

double SliderMaths::valueAt(double x, double width, double lower, double upper, double step) {
    const double travel = width - thumb;
    // The thumb's centre follows the pointer: at width 114 the travel is 100, so x = 57 gives (57
    // - 7) / 100 = 0.5.
    double p = travel >= 1 ? (x - thumb / 2) / travel : x - thumb / 2;
    if (std::isnan(p)) p = 0;
    p = std::min(std::max(p, 0.0), 1.0);
    const double raw = lower + (upper - lower) * p;
    return snap(raw, step);
}

double SliderMaths::keyValue(double value, int direction, double lower, double upper, double step) {
    if (!(upper >= lower)) return value;
    double current = std::isnan(value) ? lower : std::min(std::max(value, lower), upper);
    const double delta = step > 0 ? step : (upper - lower) / 100;
    if (direction > 0) current += delta;
    else if (direction < 0) current -= delta;
    // Clamped again because snapping can leave the range or fall short of it: in 0 to 1 with step
    // 0.3, a press up from 1 gives 1.3, snaps to 1.2 and ends at 1.
    return std::min(std::max(snap(current, step), lower), upper);
}

}  // namespace snoozle::ui
