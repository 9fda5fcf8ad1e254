/*
 * Interpolates a baked table of 241 frames at the given progress, then reworks the first 45
 * entries, three for each of 15 lamps. Swing, flicker and colour shift come from the lamp angles,
 * time and progress, and a point derived from each reworked lamp goes into the 15 slots after the
 * 120 table entries. Entries 45 to 119 stay plain interpolation.
 */
#include "render/FestoonPose.h"

#include <algorithm>
#include <cmath>

namespace snoozle::FestoonPose {

std::vector<Float4> sample(std::span<const Float4> table, float progress, float time, float aspect,
                           std::span<const float> angles) {
    std::vector<Float4> out(outputCount, Float4{0, 0, 0, 0});
    if (table.size() < tableEntries || angles.size() < std::size_t(lampCount)) return out;

    const float f = std::clamp(progress, 0.0f, 1.0f) * 240.0f;
    // Capping at 239 keeps frame + 1 inside the table: progress 1 gives f = 240, frame 239 and t =
    // 1, which lands exactly on the last frame.
    const int frame = std::min(int(f), 239);
    const float t = f - float(frame);
    for (int n = 0; n < entriesPerFrame; ++n) {
        const Float4& a = table[std::size_t(frame) * entriesPerFrame + n];
        const Float4& b = table[std::size_t(frame + 1) * entriesPerFrame + n];
        for (int c = 0; c < 4; ++c) out[n][c] = a[c] + (b[c] - a[c]) * t;
    }

    const float wide = std::max(aspect, 1.25f);
    const float sx = wide / 1.6f;
    for (int j = 0; j < lampCount; ++j) {
        // Entries 27 to 29 keep their interpolated values, and slot 129 stays zero.
        if (j == 9) continue;
        const Float4 e0 = out[3 * j];
        const Float4 e1 = out[3 * j + 1];
        const Float4 e2 = out[3 * j + 2];

        out[3 * j][0] = sx * e0[0];

        const float cord = 1.165f * e0[3];
        const float reachNumerator = 2.0f * wide - e0[3] - 0.12f;
        // A zero-length cord has no room to swing: keep 0 / 0 out of the limit.
        float ratio = cord > 0 ? reachNumerator / (2.0f * cord) : (reachNumerator > 0 ? 1.0f : 0.0f);
        if (std::isnan(ratio)) ratio = 0;
        const float limit = std::min(std::asin(std::clamp(ratio, 0.0f, 1.0f)), 0.275f);
        const float drive = 0.86f * angles[j] + e1[2];
        // tanh bends the drive smoothly toward the limit, at most 0.275 rad either way; a zero
        // limit is kept out of the division.
        const float swing = limit > 0 ? limit * std::tanh(drive / limit) : 0.0f;
        const float tilt = e1[0] + 0.5f * angles[j];
        out[3 * j + 1] = {tilt, e1[1], swing, e1[3]};

        const float phi = float(j) * 2.39996f;
        const float o = 0.5f * std::sin((0.71f * std::cos(phi) + 3.4f) * time + phi) + 0.5f;
        // Smoothstep of o scaled to 0.31..1, so the flicker value never reaches zero.
        const float flicker = 0.69f * o * o * (3.0f - 2.0f * o) + 0.31f;

        // g is 0 at progress 0, which leaves the colour unshifted there.
        const float g = 0.39f * progress * (1.0f + std::sin(phi + 3.9f * progress));
        out[3 * j + 2] = {e2[0] + (1 - e2[1]) * g * std::max(e2[2] - e2[0], 0.0f),
                          e2[1] + (1 - e2[2]) * g * std::max(e2[0] - e2[1], 0.0f),
                          e2[2] + (1 - e2[0]) * g * std::max(e2[1] - e2[2], 0.0f), flicker};

        out[120 + j] = {sx * e0[0] + cord * std::sin(swing) * std::cos(tilt),
                        e0[1] - cord * std::cos(swing) * std::cos(tilt), e0[2] - cord * std::sin(tilt), flicker};
    }
    return out;
}

}  // namespace snoozle::FestoonPose
