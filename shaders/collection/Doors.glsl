// Shared by the door materials: the mesh's inputs, its face normal and the stone, steel and lamp
// surfaces their pictures ask for.
#ifndef SNOOZLE_COLLECTION_DOORS_GLSL
#define SNOOZLE_COLLECTION_DOORS_GLSL

#include "FrameBytes.glsl"
#include "Lighting.glsl"
#include "Noise.glsl"

layout(location = 0) in vec2 uv;     // the point's place on the screen when shut, origin top left
layout(location = 1) in vec3 world;  // its place in the scene, the eye at z = 4
layout(location = 0) out vec4 color;

FRAGMENT_BYTES(0, FrameParameters, frame);
FRAGMENT_BYTES(4, EffectTiming, timing);

const vec3 keyLight = vec3(-0.45, 0.6, 0.8);

float progress() { return clamp(frame.progress, 0.0, 1.0); }
// How far the relief, gloss and glow are pushed: 1 as designed.
float relief() { return clamp(frame.strength, 0.0, 1.5); }
// Seconds of motion: the clock's time when it runs, else a pace tied to the progress.
float motionTime() { return timing.elapsed < 0.0 ? timing.materialPhase * 6.0 : timing.elapsed; }

vec3 viewDirection() { return normalize(vec3(0.0, 0.0, 4.0) - world); }

// The flat normal of the face, turned towards the eye.
vec3 faceNormal() {
    vec3 n = cross(dFdx(world), dFdy(world));
    n = length(n) > 1e-12 ? normalize(n) : vec3(0.0, 0.0, 1.0);
    return dot(n, viewDirection()) < 0.0 ? -n : n;
}

// Paint is stored as sRGB and sampled linear; the scene is drawn in display values.
vec3 displayPaint(vec3 linear) { return pow(max(linear, vec3(0.0)), vec3(1.0 / 2.2)); }

// The light picture: rgb a multiplier (0.5 = as painted), pushed by the relief.
vec3 lightShade(vec3 light) { return max(1.0 + (2.0 * light - 1.0) * relief(), vec3(0.0)); }

vec3 stoneSurface(vec3 albedo, vec3 n) {
    float key = lambert(n, keyLight);
    float grazing = 1.0 - 0.35 * (1.0 - n.z) * relief();
    return albedo * (0.5 + 0.62 * key) * grazing + vec3(0.03) * specular(n, keyLight, 12.0);
}

// A dim hangar reflected in the steel: a bright strip overhead, a dark floor.
vec3 hangar(vec3 r) {
    float sky = smoothstep(-0.3, 0.9, r.y);
    float strip = exp(-pow((r.y - 0.55) * 6.0, 2.0)) * (0.6 + 0.4 * sin(r.x * 9.0));
    return mix(vec3(0.07, 0.08, 0.09), vec3(0.5, 0.55, 0.6), sky) + vec3(0.8) * strip;
}

vec3 steelSurface(vec3 albedo, vec3 n) {
    vec3 v = viewDirection();
    vec3 r = reflect(-v, n);
    float gloss = 0.35 + 0.45 * relief();
    vec3 c = albedo * (0.22 + 0.58 * lambert(n, keyLight));
    c += vec3(0.95, 0.97, 1.0) * specular(n, keyLight, 56.0) * gloss;
    c += albedo * hangar(r) * fresnel(n, 0.35) * gloss;
    return c;
}

// A signal lamp: each lamp of the bank blinks in its own beat.
vec3 lampSurface(vec3 albedo, vec2 at) {
    float lamp = floor(at.x * 6.4) + (at.y > 0.5 ? 7.0 : 0.0);
    float beat = 0.5 + 0.5 * sin(TAU * (motionTime() * 0.8 + hash11(lamp + 3.0)));
    float on = smoothstep(0.25, 0.75, beat);
    return albedo * (0.3 + (0.4 + 2.2 * on) * relief());
}

// The surface the light picture's alpha names: stone (opaque), steel (about half), a lamp (low).
vec3 doorSurface(vec3 albedo, vec4 light, vec3 n, vec2 at) {
    if (light.a > 0.8) return stoneSurface(albedo * lightShade(light.rgb), n);
    if (light.a > 0.35) return steelSurface(albedo * lightShade(light.rgb), n);
    return lampSurface(albedo, at);
}

#endif
