#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"

// "Aura": a field of golden energy closes in from the edges and seals the screen; flares flicker
// along its front and blue lightning forks through it.
float bolt(vec2 q, float seed, float t) {
    // A jagged path across the screen, redrawn a few times a second.
    float flash = floor(t * 4.0 + seed * 3.0);
    float path = 0.5 + 0.35 * (fbm(vec2(q.x * 3.0, seed + flash), 4) - 0.5) * 2.0 +
                 0.04 * (valueNoise(vec2(q.x * 40.0, seed + flash)) - 0.5);
    float d = abs(q.y - path);
    float on = step(0.5, hash11(flash + seed * 11.0));
    return on * (exp(-d / 0.002) + 0.35 * exp(-d / 0.02));
}

void main() {
    float p = progress();
    float a = aspect();
    float t = motionTime();
    float s = clamp(strength(), 0.0, 1.5);
    vec2 q = vec2(uv.x * a, uv.y);
    float edge = min(min(uv.x, 1.0 - uv.x) * a, min(uv.y, 1.0 - uv.y));
    float swirl = fbm(q * 4.0 + vec2(t * 0.2, -t * 0.15), 5);
    float front = mix(-0.05, 0.6, pow(smoothstep(0.0, 1.0, p), 1.25));
    float d = edge + (swirl - 0.5) * 0.12 - front;  // < 0 inside the energy
    float inside = 1.0 - smoothstep(-0.02, 0.01, d);

    vec3 gold = mix(vec3(1.0, 0.6, 0.1), vec3(1.0, 0.88, 0.45), swirl);
    gold *= 0.45 + 0.9 * fbm(q * 9.0 + vec2(t * 0.5, swirl * 2.0), 4);
    vec3 c = desktop(uv) * (1.0 - 0.4 * smoothstep(0.0, 0.8, p));
    c = mix(c, gold, inside * min(s, 1.0) + inside * 0.2 * max(1.0 - s, 0.0));
    // Sharp flares along the front.
    float flare = pow(valueNoise(vec2(atan(q.y - 0.5, q.x - 0.5 * a) * 12.0, t * 3.0)), 4.0);
    c += vec3(1.0, 0.9, 0.6) * exp(-pow(d / 0.012, 2.0)) * (0.6 + 2.0 * flare) * s * smoothstep(0.0, 0.08, p);
    // Blue lightning inside the field.
    float lightning = bolt(q, 1.0, t) + bolt(q.yx * vec2(1.0, 1.0 / a) + 0.3, 2.0, t) * 0.8;
    c += vec3(0.45, 0.7, 1.0) * lightning * inside * s * 2.0;
    color = vec4(c, 1.0);
}
