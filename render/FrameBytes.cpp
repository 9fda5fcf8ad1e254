/*
 * Packs the live effect clock's four timing values, or progress-based ones when there is no clock.
 */
#include "render/FrameBytes.h"

#include "render/EffectMotion.h"

namespace snoozle {

EffectTiming EffectTiming::of(const LiveEffectClock* clock, float progress) {
    if (!clock) return {progress, progress, -1, 0};
    const auto& t = clock->timing();
    return {t[0], t[1], t[2], t[3]};
}

}  // namespace snoozle
