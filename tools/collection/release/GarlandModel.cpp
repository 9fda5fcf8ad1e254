/*
 * Works out the garland's wires and cords directly from a progress value, so a frame needs nothing
 * from the frames before it. rowTable samples strand at evenly spaced progress values. It flattens
 * the points into one float array, adding a colour index and a phase to each wire point.
 */
#include "tools/collection/release/GarlandModel.h"

#include <algorithm>
#include <cmath>

namespace snoozle::collection::release::garland {
namespace {

float smooth(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

}  // namespace

Strand strand(int s, float p) {
    Strand out{};
    // Each strand drops in after the one above it, overshoots and settles, swinging less and less.
    const float arrive = smooth((p - 0.12f * float(s)) / 0.5f);
    const float settle = std::exp(-3.5f * std::max(p - 0.12f * float(s), 0.0f));
    const float bounce = 0.08f * std::sin(12 * p - float(s)) * settle * arrive;
    const float sway = 0.06f * std::sin(9 * p + float(s) * 1.3f) * settle * arrive;
    const float hang = 0.24f + 0.27f * float(s);  // the lowest point, as a share of the height
    const float support = 0.05f + 0.02f * float(s);
    for (int k = 0; k < wirePoints; ++k) {
        const float t = float(k) / float(wirePoints - 1);
        // 0 at both ends and 1 at the middle point, so sway and bounce never move the ends.
        const float sag = 4 * t * (1 - t);
        // While arrive is 0 the whole wire waits at -0.35, above the top edge.
        const float y = (support + (hang - support) * sag * (1 + bounce)) * arrive - (1 - arrive) * 0.35f;
        out.wire[k] = {designWidth * (-0.03f + 1.06f * t + sway * sag), designHeight * y};
    }
    for (int i = 0; i < pendants; ++i) {
        const Point pivot = out.wire[pendantPoints[i]];
        const float angle = 0.5f * std::sin(11 * p + float(s) * 2 + float(i) * 1.7f) * settle * arrive;
        out.pivots[i] = pivot;
        // The angle is measured from straight down, so the cord keeps its length as it swings.
        out.ends[i] = {pivot.x + cordLength * std::sin(angle), pivot.y + cordLength * std::cos(angle)};
    }
    return out;
}

// 3 and 5 share no factor, so five neighbouring bulbs get five different colours: strand 0 runs 0,
// 3, 1, 4, 2.
int colourIndex(int s, int bulb) { return (bulb * 3 + s * 2) % 5; }

std::array<float, 3> colour(int index) {
    static constexpr std::array<std::array<float, 3>, 5> colours{{
        {1.0f, 0.24f, 0.2f}, {1.0f, 0.72f, 0.2f}, {0.28f, 0.88f, 0.4f}, {0.26f, 0.56f, 1.0f}, {0.88f, 0.34f, 1.0f}}};
    // The second remainder wraps negative indices: -1 gives 4.
    return colours[std::size_t(((index % 5) + 5) % 5)];
}

std::vector<float> rowTable() {
    constexpr int frames = 121, entries = strands * 23;
    std::vector<float> table;
    table.reserve(std::size_t(frames) * entries * 4);
    for (int frame = 0; frame < frames; ++frame) {
        const float p = float(frame) / float(frames - 1);
        for (int s = 0; s < strands; ++s) {
            const Strand st = strand(s, p);
            for (int k = 0; k < wirePoints; ++k)
                table.insert(table.end(), {st.wire[k].x, st.wire[k].y, float(colourIndex(s, k)),
                                           float(k * 7 + s * 3) * 0.61f});
            for (int i = 0; i < pendants; ++i)
                table.insert(table.end(), {st.pivots[i].x, st.pivots[i].y, st.ends[i].x, st.ends[i].y});
        }
    }
    return table;
}

}  // namespace snoozle::collection::release::garland
