#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"

// "Ghost": a pale, glowing veil of ectoplasm creeps in from the edges of the glass in wisps,
// swirling slowly and bending the desktop seen through it.
void main() {
    float p = progress();
    float a = aspect();
    float t = motionTime();
    float s = clamp(strength(), 0.0, 1.5);
    vec2 q = vec2(uv.x * a, uv.y);
    // Wisps: the distance from the edge, warped by slowly moving noise.
    vec2 warpBy = vec2(fbm(q * 2.5 + vec2(t * 0.05, 0.0), 4), fbm(q * 2.5 + vec2(3.0, -t * 0.04), 4)) - 0.5;
    float edge = min(min(uv.x, 1.0 - uv.x) * a, min(uv.y, 1.0 - uv.y));
    float field = edge + warpBy.x * 0.35 + (fbm(q * 6.0 + warpBy * 3.0, 4) - 0.5) * 0.15;
    float front = mix(-0.2, 0.85, smoothstep(0.0, 1.0, p));
    float d = field - front;  // < 0 inside the veil
    float veil = 1.0 - smoothstep(-0.08, 0.02, d);

    float density = fbm(q * 4.0 + warpBy * 4.0 + vec2(0.0, t * 0.03), 5);
    vec2 bend = warpBy * 0.04 * veil * s;
    vec3 behind = desktop(uv + bend);
    vec3 ecto = mix(vec3(0.72, 0.86, 0.8), vec3(0.95, 1.0, 0.97), density);
    float opacity = veil * (0.45 + 0.45 * density) * mix(0.8, 1.0, p) * min(s, 1.0);
    vec3 c = mix(behind * mix(1.0, 0.75, veil), ecto, clamp(opacity, 0.0, 1.0));
    // A soft glow runs along the creeping front.
    c += vec3(0.55, 1.0, 0.8) * exp(-pow(d / 0.03, 2.0)) * 0.35 * s * smoothstep(0.0, 0.1, p);
    color = vec4(c, 1.0);
}
