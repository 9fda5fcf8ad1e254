// The bytes of the catalog frame's passes; the same layouts as effects/CatalogBytes.h. Besides
// these: bytes 0 FrameParameters, 4 EffectTiming and 5 the crossings (FrameBytes.glsl).
#ifndef SNOOZLE_CATALOG_BYTES_GLSL
#define SNOOZLE_CATALOG_BYTES_GLSL

#include "Bytes.glsl"

// Composite fragment bytes 2: 1 lifted highlights, 2 geometry or plates, 4 blood pool, 8 window frost.
struct CompositeFlags {
    uint flags;
};

// Composite fragment bytes 1.
struct CompositeGlow {
    float weight;
    float radial;
};

// Fragment bytes 0 of each radial exposure pass.
struct RadialExposure {
    float exposure;
    float first;
    float brightness;
    float amount;
};

// Scene fragment bytes 1 of a curtain.
struct CurtainSwayBytes {
    float hem;
    float pleats;
};

// Scene fragment bytes 1 of a plate style.
struct PlateBlend {
    float fraction;
};

// Scene fragment bytes 2 of the styles that draw a plate's glow.
struct PlateGlow {
    float fraction;
    float time;
    float present;
    float loopFrames;
};

// Scene fragment bytes 3 of a mesh.
struct SurfaceHandOff {
    uint handOff;
};

#endif
