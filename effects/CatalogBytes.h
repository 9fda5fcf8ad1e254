#pragma once

#include <cstddef>
#include <cstdint>

// The bytes of the catalog frame's passes besides the frame parameters, timing and crossing
// history (render/FrameBytes.h). Each struct has the layout of the struct of the same name in
// shaders/CatalogBytes.glsl.
namespace snoozle {

// Composite fragment bytes 2.
struct CompositeFlags {
    uint32_t flags;  // 1 lifted highlights, 2 drawn geometry or plates, 4 blood pool, 8 window frost
};
static_assert(sizeof(CompositeFlags) == 4);
static_assert(offsetof(CompositeFlags, flags) == 0);

// Composite fragment bytes 1.
struct CompositeGlow {
    float weight;  // how much of the glow texture is added
    float radial;  // 1 for the radial exposure's composite, else 0
};
static_assert(sizeof(CompositeGlow) == 8);
static_assert(offsetof(CompositeGlow, weight) == 0);
static_assert(offsetof(CompositeGlow, radial) == 4);

// Fragment bytes 0 of each radial exposure pass.
struct RadialExposure {
    float exposure;    // log exposure of this pass
    float first;       // 1 in the first pass
    float brightness;  // the first pass's brightness factor, else 1
    float amount;      // the eased progress
};
static_assert(sizeof(RadialExposure) == 16);
static_assert(offsetof(RadialExposure, exposure) == 0);
static_assert(offsetof(RadialExposure, first) == 4);
static_assert(offsetof(RadialExposure, brightness) == 8);
static_assert(offsetof(RadialExposure, amount) == 12);

// Scene fragment bytes 1 of a curtain: hem and pleat sway.
struct CurtainSwayBytes {
    float hem;
    float pleats;
};
static_assert(sizeof(CurtainSwayBytes) == 8);
static_assert(offsetof(CurtainSwayBytes, hem) == 0);
static_assert(offsetof(CurtainSwayBytes, pleats) == 4);

// Scene fragment bytes 1 of a plate style: the blend between its two frames.
struct PlateBlend {
    float fraction;
};
static_assert(sizeof(PlateBlend) == 4);
static_assert(offsetof(PlateBlend, fraction) == 0);

// Scene fragment bytes 2 of the styles that draw a plate's glow.
struct PlateGlow {
    float fraction;    // blend between the glow's two frames, 0 without a glow
    float time;        // seconds of the clock, else 7 x progress
    float present;     // 1 with a glow sample
    float loopFrames;  // frame count - 1 of a plate with garland rows, else 0
};
static_assert(sizeof(PlateGlow) == 16);
static_assert(offsetof(PlateGlow, fraction) == 0);
static_assert(offsetof(PlateGlow, time) == 4);
static_assert(offsetof(PlateGlow, present) == 8);
static_assert(offsetof(PlateGlow, loopFrames) == 12);

// Scene fragment bytes 3 of a mesh: whether the liquid layer hands over to the mesh surface.
struct SurfaceHandOff {
    uint32_t handOff;
};
static_assert(sizeof(SurfaceHandOff) == 4);
static_assert(offsetof(SurfaceHandOff, handOff) == 0);

}  // namespace snoozle
