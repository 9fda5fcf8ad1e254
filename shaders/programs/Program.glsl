// What a catalog program receives: the frame's bytes, the desktop at texture 0 and its own
// textures from 1 on.
#ifndef SNOOZLE_PROGRAM_GLSL
#define SNOOZLE_PROGRAM_GLSL

#include "FrameBytes.glsl"

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

FRAGMENT_BYTES(0, FrameParameters, frame);
FRAGMENT_BYTES(4, EffectTiming, timing);
layout(set = 2, binding = 0) uniform sampler2D source;

float progress() { return clamp(frame.progress, 0.0, 1.0); }
float strength() { return clamp(frame.strength, 0.0, 2.0); }
float aspect() { return frame.aspect > 0.0 ? frame.aspect : 1.6; }
vec3 desktop(vec2 at) { return texture(source, clamp(at, 0.0, 1.0)).rgb; }

// Seconds of motion: the clock's while it runs, else tied to the progress so stills repeat.
float motionTime() { return timing.elapsed >= 0.0 ? timing.elapsed : progress() * 6.0; }

#endif
