// Shared by the ball panels' materials: what the scene pass binds for a mesh, and the light of
// a ball seen close up.
#ifndef SNOOZLE_COLLECTION_BALLS_GLSL
#define SNOOZLE_COLLECTION_BALLS_GLSL

#include "FrameBytes.glsl"
#include "MeshBytes.glsl"

layout(location = 0) in vec2 uv;     // the closed place, origin at the top left
layout(location = 1) in vec3 world;  // where the point is in the scene
layout(location = 0) out vec4 color;

FRAGMENT_BYTES(0, FrameParameters, frame);
FRAGMENT_BYTES(1, MeshMaterial, mesh);
FRAGMENT_BYTES(2, MeshTint, tint);

layout(set = 2, binding = 0) uniform sampler2D source;     // the desktop
layout(set = 2, binding = 1) uniform sampler2D auxiliary;  // the blurred desktop

const vec3 keyLight = vec3(-0.45, 0.55, 0.7);  // from the upper left, in front

vec3 linearColour(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }

// The screen place of a closed point, x across -1.6 … 1.6, y up.
vec2 screenPlace(vec2 at) { return vec2(at.x * 3.2 - 1.6, 1.0 - 2.0 * at.y); }

// The panel's own slope from the scene position's change across the pixel; flat when shut.
vec3 surfaceNormal() {
    vec3 n = cross(dFdx(world), dFdy(world));
    float len = length(n);
    if (len < 1e-12) return vec3(0.0, 0.0, 1.0);
    n /= len;
    return n.z < 0.0 ? -n : n;
}

// The curve of a ball close up over the shut screen: the normal of a sphere a little larger than it.
vec3 roundNormal(vec2 place) {
    vec2 q = place / vec2(1.6 * 1.15, 1.15);
    float r2 = min(dot(q, q), 0.98);
    return normalize(vec3(q * 0.55, sqrt(1.0 - r2)));
}

// Leans a normal by a height field's slope (x right, y up).
vec3 leaned(vec3 n, vec2 slope) { return normalize(n + vec3(-slope, 0.0)); }

#endif
