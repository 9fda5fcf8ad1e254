// The bytes of the built-in materials' composite pass; the same layouts as render/IncludedBytes.h.
#ifndef SNOOZLE_INCLUDED_BYTES_GLSL
#define SNOOZLE_INCLUDED_BYTES_GLSL

#include "Bytes.glsl"

// Fragment bytes 1: where the scene is read, relative to the pixel.
struct CompositeOffset {
    float x;
    float y;
};

// Fragment bytes 2: 2 when the scene holds the three-dimensional sheet, else 0.
struct CompositeMode {
    int mode;
};
const int compositeFoldingSheet = 2;

#endif
