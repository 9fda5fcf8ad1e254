// The per-frame bytes every effect pass receives; the same layouts as render/FrameBytes.h.
#ifndef SNOOZLE_FRAME_BYTES_GLSL
#define SNOOZLE_FRAME_BYTES_GLSL

#include "Bytes.glsl"

// Bytes index 0 of the effect passes.
struct FrameParameters {
    float progress;
    float strength;
    float velocity;
    float aspect;
};

// Bytes index 0 of the generic fold.
struct FoldParameters {
    float progress;
    float mode;
    float strength;
    float aspect;
};

// Bytes index 4: the clock's timing, or (p, p, -1, 0) without a clock.
struct EffectTiming {
    float materialPhase;
    float settled;
    float elapsed;
    float liveWeight;
};

// Bytes index 5: seconds since the progress first crossed each of 257 bins (-1 while not), then
// the highest progress, when it was reached and the time spent not rising.
#define VERTEX_CROSSINGS(index) \
    layout(set = 0, binding = index, std430) readonly buffer CrossingsVertex##index { float crossings[]; }
#define FRAGMENT_CROSSINGS(index) \
    layout(set = 1, binding = index, std430) readonly buffer CrossingsFragment##index { float crossings[]; }

#endif
