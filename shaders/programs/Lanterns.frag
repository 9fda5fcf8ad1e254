#version 450
#extension GL_GOOGLE_include_directive : require
#include "Program.glsl"
#include "collection/Noise.glsl"
#include "collection/Shapes.glsl"

// "Lanterns": dusk falls over the desktop and paper lanterns float up from below, more and more of
// them, until only the night sky and their warm light remain.
layout(set = 2, binding = 1) uniform sampler2D lantern;  // one lantern, straight alpha

vec3 nightSky(vec2 at) {
    vec3 top = vec3(0.02, 0.03, 0.10), bottom = vec3(0.16, 0.08, 0.18);
    vec3 c = mix(bottom, top, pow(1.0 - at.y, 0.8));
    vec2 id;
    vec3 cell = cells(at * vec2(aspect(), 1.0) * 60.0, id);
    float star = step(0.93, hash12(id)) * smoothstep(0.12, 0.0, cell.x) * (1.0 - at.y * 0.8);
    return c + vec3(0.9, 0.9, 1.0) * star * 0.7;
}

void main() {
    float p = progress();
    float s = strength();
    float a = aspect();
    float t = motionTime();

    // Dusk: the desktop dims and cools, then the sky takes over.
    float dusk = smoothstep(0.0, 0.9, p);
    vec3 desk = desktop(uv);
    desk = mix(desk, desk * vec3(0.45, 0.42, 0.7), clamp(dusk * 1.4, 0.0, 1.0) * min(s, 1.0));
    vec3 c = mix(desk, nightSky(uv), smoothstep(0.35, 0.92, p));

    // Three layers of lanterns, the nearer ones larger, faster and brighter.
    vec3 glow = vec3(0.0);
    for (int layer = 0; layer < 3; ++layer) {
        float size = 0.09 + 0.05 * float(layer);
        float speed = 0.05 + 0.035 * float(layer);
        vec2 q = vec2(uv.x * a, uv.y) / size + vec2(float(layer) * 3.7, t * speed / size);
        vec2 cell = floor(q);
        vec2 local = fract(q);
        float h = hash12(cell + float(layer) * 17.0);
        // More lanterns as the lid comes down.
        float shown = smoothstep(h * 0.9, h * 0.9 + 0.12, p * 1.05);
        if (shown <= 0.0) continue;
        vec2 jitter = (hash22(cell + 3.1) - 0.5) * 0.4;
        float sway = sin(t * 1.3 + h * 6.28) * 0.06;
        vec2 at = (local - 0.5 - jitter - vec2(sway, 0.0)) / 0.42 + 0.5;
        float flicker = 0.85 + 0.15 * sin(t * 7.0 + h * 40.0);
        float d = length((local - 0.5 - jitter - vec2(sway, 0.0)) * vec2(1.0, 0.8));
        glow += vec3(1.0, 0.55, 0.18) * exp(-d * d * 14.0) * 0.35 * shown * flicker * (0.6 + 0.2 * float(layer));
        if (all(greaterThanEqual(at, vec2(0.0))) && all(lessThanEqual(at, vec2(1.0)))) {
            vec4 l = texture(lantern, at);
            c = mix(c, l.rgb * flicker * (0.75 + 0.15 * float(layer)), l.a * shown);
        }
    }
    c += glow * min(s, 1.5);
    color = vec4(c, 1.0);
}
