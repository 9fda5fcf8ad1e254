// The bytes of the crystal pass; the same layouts as effects/CrystalBytes.h. Besides these:
// vertex bytes 0 FrameParameters, 4 EffectTiming and 5 the crossings (FrameBytes.glsl); vertex
// and fragment bytes 3 the file's optics and fragment bytes 1 its silver, a vec4 each.
#ifndef SNOOZLE_CRYSTAL_BYTES_GLSL
#define SNOOZLE_CRYSTAL_BYTES_GLSL

#include "Bytes.glsl"

// Vertex bytes 2: the target's size in pixels.
struct CrystalTarget {
    float width;
    float height;
};

#endif
