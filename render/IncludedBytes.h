#pragma once

#include <cstddef>
#include <cstdint>

// The bytes of the built-in materials' composite pass (fragment bytes 0 are FrameParameters).
// Each struct has the layout of the struct of the same name in shaders/IncludedBytes.glsl.
namespace snoozle {

// Fragment bytes 1: where the scene is read, relative to the pixel (in texture coordinates).
struct CompositeOffset {
    float x;
    float y;
};
static_assert(sizeof(CompositeOffset) == 8);
static_assert(offsetof(CompositeOffset, x) == 0);
static_assert(offsetof(CompositeOffset, y) == 4);

// Fragment bytes 2: what the scene holds.
struct CompositeMode {
    static constexpr int32_t flat = 0;          // curtains or the flat sheet
    static constexpr int32_t foldingSheet = 2;  // the three-dimensional sheet
    int32_t mode;
};
static_assert(sizeof(CompositeMode) == 4);
static_assert(offsetof(CompositeMode, mode) == 0);

}  // namespace snoozle
