// The vertex bytes of the number-sorting scene's draw; the same layouts as effects/RefinementBytes.h.
#ifndef SNOOZLE_REFINEMENT_BYTES_GLSL
#define SNOOZLE_REFINEMENT_BYTES_GLSL

#include "Bytes.glsl"

// Vertex bytes 4: fractional pose indices.
struct RefinementKeys {
    float pose;
    float firstSort;
    float secondSort;
    float idleFrame;
};

// Vertex bytes 5: parts, poses, idle frames, 1 when sorting by hand.
struct RefinementCounts {
    uint parts;
    uint poses;
    uint idleFrames;
    uint handSorting;
};

// Vertex bytes 6: how the scene fits the target, and the phosphor pattern.
struct RefinementScreen {
    float fitX;
    float fitY;
    float phosphorX;
    float phosphorY;
};

#endif
