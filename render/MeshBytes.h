#pragma once

#include <array>
#include <cstddef>

// The bytes a pose-animated mesh binds for each draw. Each struct has the layout of the struct of
// the same name in shaders/MeshBytes.glsl.
namespace snoozle {

// Vertex and fragment bytes 1: the mesh's material floats and the fraction between its two poses.
struct MeshMaterial {
    std::array<float, 3> material;
    float fraction;
};
static_assert(sizeof(MeshMaterial) == 16);
static_assert(offsetof(MeshMaterial, material) == 0);
static_assert(offsetof(MeshMaterial, fraction) == 12);

// Fragment bytes 2: (red, green, blue, 1).
struct MeshTint {
    std::array<float, 4> color;
};
static_assert(sizeof(MeshTint) == 16);
static_assert(offsetof(MeshTint, color) == 0);

// Vertex bytes 4, only for a timing with gravity: how far a released track has fallen.
struct MeshDrop {
    float x;  // always 0
    float drop;
};
static_assert(sizeof(MeshDrop) == 8);
static_assert(offsetof(MeshDrop, x) == 0);
static_assert(offsetof(MeshDrop, drop) == 4);

}  // namespace snoozle
