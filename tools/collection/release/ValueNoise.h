#pragma once

// Smooth steps and value noise for the generated pictures; the same numbers on every machine.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace snoozle::collection::release {

inline float clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }
inline float smooth(float t) {
    t = clamp01(t);
    return t * t * (3 - 2 * t);
}

// Value noise on a lattice, smooth between lattice points.
inline float lattice(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xffff) / 65535.0f;
}
inline float noise(float x, float y, uint32_t seed) {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = smooth(x - float(x0)), fy = smooth(y - float(y0));
    const float a = lattice(x0, y0, seed), b = lattice(x0 + 1, y0, seed);
    const float c = lattice(x0, y0 + 1, seed), d = lattice(x0 + 1, y0 + 1, seed);
    return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}

}  // namespace snoozle::collection::release
