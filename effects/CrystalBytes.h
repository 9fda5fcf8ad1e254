#pragma once

#include <cstddef>

// The bytes of the crystal pass besides the frame parameters, timing and crossing history, and the
// file's silver, optics and pane (four floats each, read only by the crystal functions). The
// struct has the layout of the struct of the same name in shaders/CrystalBytes.glsl.
namespace snoozle {

// Vertex bytes 2: the target's size in pixels.
struct CrystalTarget {
    float width;
    float height;
};
static_assert(sizeof(CrystalTarget) == 8);
static_assert(offsetof(CrystalTarget, width) == 0);
static_assert(offsetof(CrystalTarget, height) == 4);

}  // namespace snoozle
