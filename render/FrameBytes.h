#pragma once

#include <cstddef>

// The per-frame bytes every effect pass receives. Each struct here has the layout of the struct of
// the same name in shaders/FrameBytes.glsl (std430): member names, order and offsets match.
namespace snoozle {

class LiveEffectClock;

// Frame parameters: bytes index 0 of the effect passes.
struct FrameParameters {
    float progress;  // the progress drawn (after the clock's pose)
    float strength;
    float velocity;
    float aspect;  // width / height
};
static_assert(sizeof(FrameParameters) == 16);
static_assert(offsetof(FrameParameters, progress) == 0);
static_assert(offsetof(FrameParameters, strength) == 4);
static_assert(offsetof(FrameParameters, velocity) == 8);
static_assert(offsetof(FrameParameters, aspect) == 12);

// Frame parameters of the generic fold (fragment bytes 0): the style's mode index instead of the velocity.
struct FoldParameters {
    float progress;
    float mode;  // the style's shader mode index
    float strength;
    float aspect;
};
static_assert(sizeof(FoldParameters) == 16);
static_assert(offsetof(FoldParameters, progress) == 0);
static_assert(offsetof(FoldParameters, mode) == 4);
static_assert(offsetof(FoldParameters, strength) == 8);
static_assert(offsetof(FoldParameters, aspect) == 12);

// The clock's timing vector (bytes index 4).
struct EffectTiming {
    float materialPhase;  // material rate x elapsed
    float settled;
    float elapsed;  // seconds since the clock started
    float liveWeight;

    // The clock's timing, or (progress, progress, -1, 0) without a clock.
    static EffectTiming of(const LiveEffectClock* clock, float progress);
};
static_assert(sizeof(EffectTiming) == 16);
static_assert(offsetof(EffectTiming, materialPhase) == 0);
static_assert(offsetof(EffectTiming, settled) == 4);
static_assert(offsetof(EffectTiming, elapsed) == 8);
static_assert(offsetof(EffectTiming, liveWeight) == 12);

}  // namespace snoozle
