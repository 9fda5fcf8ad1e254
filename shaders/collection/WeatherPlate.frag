#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"
#include "Weather.glsl"

// "Dust": a bank of fine ash (the plate at 4 and 5) curls up from the bottom and settles into a
// haze; the desktop greys and fades under it and loose flakes drift up ahead of the bank.
void main() {
    float p = progress();
    float s = clamp(strength(), 0.0, 2.0);
    float a = aspect();
    float t = motionTime();
    vec2 q = vec2(uv.x * a, uv.y);

    // The air stirs the picture a little as the ash goes by.
    vec2 drift = (vec2(fbm(q * 3.0 + vec2(0.0, t * 0.4), 3), fbm(q * 3.0 + 9.0 - vec2(0.0, t * 0.4), 3)) - 0.5) * 0.02 * s;
    vec4 ash = plate(uv + drift * smoothstep(0.0, 0.3, p));
    vec3 back = desktop(uv);
    back = mix(back, grade(back, vec3(0.92, 0.92, 0.95), 0.85) * 0.8 + 0.08, smoothstep(0.0, 0.8, p) * min(s, 1.0));
    vec3 c = over(ash, back);

    // Flakes rising ahead of the bank, each turning as it goes.
    vec2 id;
    vec2 flakeAt = vec2(q.x * 22.0, q.y * 22.0 + t * 2.2 + p * 14.0);
    vec3 cell = cells(flakeAt, id);
    float flake = smoothstep(0.1, 0.03, cell.x) * step(0.85, hash12(id));
    float band = smoothstep(0.0, 0.25, p) * (1.0 - smoothstep(0.75, 1.0, p)) * (1.0 - ash.a);
    c = mix(c, vec3(0.42, 0.41, 0.4) * (0.7 + 0.5 * hash12(id + 3.0)), flake * band * (0.35 + 0.25 * s));
    color = vec4(c, 1.0);
}
