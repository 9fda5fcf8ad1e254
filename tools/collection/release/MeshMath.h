#pragma once

// Small geometry for the generated meshes: points, easing and turns about an axis. The same
// coordinates as the release meshes (x across -1.6 … 1.6, y up -1 … 1, z towards the eye).
#include <algorithm>
#include <cmath>

namespace snoozle::collection::release::geometry {

inline constexpr float pi = 3.14159265358979f;
inline constexpr float halfWidth = 1.6f;

struct Vec3 {
    float x = 0, y = 0, z = 0;
    Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
};

inline float clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }
inline float smooth(float t) {
    t = clamp01(t);
    return t * t * (3 - 2 * t);
}
// 0 before `start`, 1 after `end`, eased between.
inline float stage(float p, float start, float end) { return smooth((p - start) / (end - start)); }

// Turns `p` by `angle` about an axis through `pivot` along x (0), y (1) or z (2).
inline Vec3 turn(Vec3 p, Vec3 pivot, int axis, float angle) {
    Vec3 d = p - pivot;
    const float c = std::cos(angle), s = std::sin(angle);
    Vec3 r = d;
    if (axis == 0) r = {d.x, d.y * c - d.z * s, d.y * s + d.z * c};
    if (axis == 1) r = {d.x * c + d.z * s, d.y, -d.x * s + d.z * c};
    if (axis == 2) r = {d.x * c - d.y * s, d.x * s + d.y * c, d.z};
    return pivot + r;
}

// Turns `p` by `angle` about an axis through `pivot` along the unit vector `axis`.
inline Vec3 turnAbout(Vec3 p, Vec3 pivot, Vec3 axis, float angle) {
    const Vec3 d = p - pivot;
    const float c = std::cos(angle), s = std::sin(angle);
    const float along = d.x * axis.x + d.y * axis.y + d.z * axis.z;
    const Vec3 cross{axis.y * d.z - axis.z * d.y, axis.z * d.x - axis.x * d.z, axis.x * d.y - axis.y * d.x};
    return pivot + d * c + cross * s + axis * (along * (1 - c));
}

}  // namespace snoozle::collection::release::geometry
