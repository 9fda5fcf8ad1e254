// Shared by the cast toy-block materials: glossy plastic lit by a key light and by the festoon room
// it stands in, which also shows in its reflections.
#ifndef SNOOZLE_COLLECTION_CAST_BLOCKS_GLSL
#define SNOOZLE_COLLECTION_CAST_BLOCKS_GLSL

#include "FrameBytes.glsl"
#include "MeshBytes.glsl"

layout(location = 0) in vec2 uv;
layout(location = 1) in vec3 world;
layout(location = 2) flat in uint colour;
layout(location = 0) out vec4 color;

FRAGMENT_BYTES(0, FrameParameters, frame);
FRAGMENT_BYTES(1, MeshMaterial, mesh);  // material: gloss, light, -
FRAGMENT_BYTES(2, MeshTint, tint);
FRAGMENT_BYTES(4, EffectTiming, timing);
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 2, binding = 7) uniform sampler2D room;  // the room all round, as a panorama

const vec3 eyePoint = vec3(0.0, 0.0, 4.0);
const vec3 keyLight = vec3(-0.45, 0.65, 0.75);

// The room seen in a direction (z towards the eye; the middle of the panorama lies behind it).
vec3 roomLight(vec3 d, float lod) {
    d = normalize(d);
    float u = 0.5 + atan(d.x, d.z) / 6.28318530718;
    float v = acos(clamp(d.y, -1.0, 1.0)) / 3.14159265359;
    return textureLod(room, vec2(u, v), lod).rgb;
}

// The face's normal, turned to the eye.
vec3 faceNormal() {
    vec3 n = normalize(cross(dFdx(world), dFdy(world)));
    if (dot(n, eyePoint - world) < 0.0) n = -n;
    return n;
}

// Glossy plastic of colour `base`: `gloss` 0 … 1 scales the reflections.
vec3 castPlastic(vec3 base, vec3 n, float gloss) {
    vec3 view = normalize(world - eyePoint);
    vec3 r = reflect(view, n);
    vec3 l = normalize(keyLight);
    float diffuse = 0.3 + 0.8 * max(dot(n, l), 0.0);
    vec3 c = base * diffuse + base * roomLight(n, 5.0) * 1.2;
    float f = 0.05 + 0.95 * pow(1.0 - max(dot(n, -view), 0.0), 5.0);
    float spec = pow(max(dot(r, l), 0.0), 80.0);
    // The lamps hang a little above the eye: faces turned to it mirror their strings.
    vec3 env = roomLight(r + vec3(0.0, 0.3, 0.0), 0.5) * 2.6;
    c += (env * (0.3 + 0.7 * f) + vec3(1.0, 0.95, 0.85) * spec * 0.9) * gloss;
    return c;
}

// Parts nearer the eye than the near plane would be cut open: they fade out before they get there.
float nearFade() { return 1.0 - smoothstep(1.2, 1.45, world.z); }

// Keeps bright glints from clipping hard.
vec3 toneMapPlastic(vec3 c) { return c / (1.0 + max(max(c.r, c.g), c.b) * 0.2); }

#endif
