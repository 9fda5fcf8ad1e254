/*
 * Turns lid angle samples into one true result per close of the lid.
 */
#include "lid/LidCloseCycle.h"

#include <algorithm>
#include <cmath>

namespace snoozle {

bool LidCloseCycle::observe(std::optional<double> angle, std::optional<double> confirmedFrom) {
    if (!angle || !std::isfinite(*angle) || *angle > 360 || *angle < 0) return false;
    const double a = *angle;
    if (origin_) {
        lowest_ = std::min(a, lowest_);
        // From origin 100, a low of 60 ends the cycle at 72, a low of 95 at 99.
        if (!(a >= *origin_ - 1 || a - lowest_ >= 12)) return false;
        origin_.reset();
    }
    if (!confirmedFrom) return false;
    origin_ = confirmedFrom;
    lowest_ = a;
    return true;
}

}  // namespace snoozle
