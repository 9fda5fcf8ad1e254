// What the liquids' mesh fragments read: the surface's place, the frame, the desktop (or the
// liquid backing under "007"), and shading shared by the blood and venom films.
#ifndef SNOOZLE_COLLECTION_LIQUID_MESH_GLSL
#define SNOOZLE_COLLECTION_LIQUID_MESH_GLSL

#include "CatalogBytes.glsl"
#include "FrameBytes.glsl"

layout(location = 0) in vec2 uv;     // the closed pose's screen place; a drop's place on its blob
layout(location = 1) in vec3 world;  // x -1.6 … 1.6, y -1 … 1, z towards the eye
layout(location = 0) out vec4 color;

FRAGMENT_BYTES(0, FrameParameters, frame);
FRAGMENT_BYTES(4, EffectTiming, timing);
layout(set = 2, binding = 0) uniform sampler2D source;

#include "Noise.glsl"
#include "Lighting.glsl"

float progress() { return clamp(frame.progress, 0.0, 1.0); }
float strength() { return clamp(frame.strength, 0.0, 1.5); }
float motionTime() { return timing.elapsed < 0.0 ? timing.materialPhase * 6.0 : timing.elapsed; }

// Where a point of the scene lands on the screen (origin top left), seen from z = 4 with the
// screen's half width 1.6 at z = 0, as the sheet's projection does.
vec2 surfaceScreenPlace(vec3 position) {
    float s = 4.0 / (4.0 - position.z);
    return vec2(position.x / 1.6 * s * 0.5 + 0.5, 0.5 - position.y * s * 0.5);
}

// The backdrop of the blood mesh lies far behind the screen; drops stand proud of the film.
bool onBackdrop() { return world.z < -0.5; }
bool onDrop() { return world.z > 0.015; }

// What lies under the surface here, bent by `bend` (screen heights).
vec3 under(vec2 bend) { return texture(source, clamp(surfaceScreenPlace(world) + bend, 0.0, 1.0)).rgb; }

// A reflection picture seen on a glossy ball, looked up by the surface normal (y up).
vec3 reflected(sampler2D ball, vec3 n) { return texture(ball, vec2(0.5 + 0.48 * n.x, 0.5 - 0.48 * n.y)).rgb; }

// The normal of a round drop at its blob place (centre 0.5, 0.5; v down).
vec3 dropNormal(vec2 place, out float height) {
    vec2 l = vec2(place.x * 2.0 - 1.0, 1.0 - place.y * 2.0);
    height = sqrt(max(1.0 - dot(l, l), 0.0));
    return normalize(vec3(l * 1.3, height + 0.15));
}

#endif
