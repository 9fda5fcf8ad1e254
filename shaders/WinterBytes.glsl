// The poses and props of the winter art; the same layouts as effects/WinterStage.h.
#ifndef SNOOZLE_WINTER_BYTES_GLSL
#define SNOOZLE_WINTER_BYTES_GLSL

#include "Bytes.glsl"

struct WinterPose {
    vec4 x;
    vec4 y;
    vec4 z;
    vec4 deformation;
};

struct WinterProp {
    vec4 cues;
    vec4 tint;
    vec4 lamp;
};

#endif
