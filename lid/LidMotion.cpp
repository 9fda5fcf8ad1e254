/*
 * Computes the progress of a timed motion, held within its two ends.
 */
#include "lid/LidMotion.h"

namespace snoozle {

float LidMotion::value(double t) const {
    if (duration <= 0 || start + duration <= t) return to;
    double e = (t - start) / duration;
    if (e < 0) e = 0;
    // A quarter of the way in time, smoothstep gives 0.15625.
    if (from > to && !followsHingeOnReturn) e = e * e * (3 - 2 * e);
    return from + (to - from) * static_cast<float>(e);
}

}  // namespace snoozle
