#pragma once

#include <cstddef>
#include <cstdint>

// The vertex bytes of the number-sorting scene's draw. Each struct has the layout of the struct of
// the same name in shaders/RefinementBytes.glsl.
namespace snoozle {

// Vertex bytes 4: fractional pose indices.
struct RefinementKeys {
    float pose;        // (P - 1) x progress
    float firstSort;   // (P - 1) x the reach of sort 0
    float secondSort;  // (P - 1) x the reach of sort 1
    float idleFrame;   // (O - 1) x the idle fraction
};
static_assert(sizeof(RefinementKeys) == 16);
static_assert(offsetof(RefinementKeys, pose) == 0);
static_assert(offsetof(RefinementKeys, firstSort) == 4);
static_assert(offsetof(RefinementKeys, secondSort) == 8);
static_assert(offsetof(RefinementKeys, idleFrame) == 12);

// Vertex bytes 5.
struct RefinementCounts {
    uint32_t parts;        // F
    uint32_t poses;        // P
    uint32_t idleFrames;   // O
    uint32_t handSorting;  // 1 when the user sorts by hand, else 0
};
static_assert(sizeof(RefinementCounts) == 16);
static_assert(offsetof(RefinementCounts, parts) == 0);
static_assert(offsetof(RefinementCounts, poses) == 4);
static_assert(offsetof(RefinementCounts, idleFrames) == 8);
static_assert(offsetof(RefinementCounts, handSorting) == 12);

// Vertex bytes 6: how the scene fits the target, and the phosphor pattern.
struct RefinementScreen {
    float fitX;  // min(layout aspect / aspect, 1)
    float fitY;  // min(aspect / layout aspect, 1)
    float phosphorX;
    float phosphorY;
};
static_assert(sizeof(RefinementScreen) == 16);
static_assert(offsetof(RefinementScreen, fitX) == 0);
static_assert(offsetof(RefinementScreen, fitY) == 4);
static_assert(offsetof(RefinementScreen, phosphorX) == 8);
static_assert(offsetof(RefinementScreen, phosphorY) == 12);

}  // namespace snoozle
