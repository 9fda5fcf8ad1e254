// Gel rig JSON: decode, check, bake, and run the solver a few frames.
#include <cmath>
#include <cstdlib>

#include "render/SlimeMotion.h"
#include "render/SlimeRig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto playback = snoozle::SlimePlayback::fromJSON(text);
    if (!playback) return 0;
    if (playback->poses.size() != snoozle::SlimePlayback::poseCount) abort();
    snoozle::SlimeMotion motion(playback->rig);
    for (int frame = 0; frame < 30; ++frame) {
        // Frame 29 gives exactly 1.0 for the first argument, so it sweeps 0 to 1 over the 30
        // frames, while the second runs from 0 to 29/60, about 0.48.
        motion.advance(frame / 29.0, frame / 60.0);
        for (float v : motion.surfaceY())
            if (!std::isfinite(v)) abort();
    }
    return 0;
}
