#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"

// "Slime": an acid-green slime climbs the glass from the bottom; its rim bulges into round lobes,
// it is thick and glossy, and bubbles are caught inside it.
void main() {
    float p = progress();
    float a = aspect();
    float t = motionTime();
    float s = clamp(strength(), 0.0, 1.5);
    vec2 q = vec2(uv.x * a, uv.y);
    float height = 1.0 - uv.y;
    float climb = mix(-0.15, 1.12, smoothstep(0.0, 1.0, p));
    // Lobes: round bulges along the rim, each swelling and sagging at its own pace.
    float lobes = 0.0;
    for (int i = 0; i < 9; ++i) {
        float fi = float(i);
        float x = (fi + 0.5 + 0.6 * (hash11(fi * 3.7) - 0.5)) / 9.0 * a;
        float r = 0.05 + 0.05 * hash11(fi * 1.3) + 0.02 * sin(t * (0.6 + hash11(fi)) + fi);
        float dx = (q.x - x) / r;
        lobes = max(lobes, r * sqrt(max(1.0 - dx * dx, 0.0)));
    }
    float rim = climb + lobes * smoothstep(0.0, 0.2, p) + 0.01 * fbm(vec2(q.x * 8.0, t * 0.2), 3);
    float depth = rim - height;  // > 0 inside the slime
    float inside = fill(-depth);

    // A thick gel: it bends what is behind it, greenest where it is deepest.
    vec2 bend = vec2(fbm(q * 6.0 + t * 0.05, 3) - 0.5, fbm(q * 6.0 + 5.0, 3) - 0.5) * 0.03 * s;
    vec3 behind = desktop(uv + bend * inside);
    float thick = 1.0 - exp(-max(depth, 0.0) * 6.0);
    vec3 gel = mix(behind * vec3(0.55, 1.0, 0.3) + vec3(0.1, 0.35, 0.0), vec3(0.25, 0.75, 0.05), thick * 0.8);
    // Gloss: a bright band along the rim, lit from above, and a darker skin just under it.
    float gloss = exp(-pow((depth - 0.012) / 0.008, 2.0));
    gel += vec3(0.85, 1.0, 0.7) * gloss * 0.6 * s;
    gel *= 1.0 - 0.25 * exp(-pow((depth - 0.035) / 0.015, 2.0));
    // Bubbles caught in the gel.
    vec2 id;
    vec3 b = cells(q * 18.0 + vec2(0.0, t * 0.02), id);
    float bubble = step(0.75, hash12(id)) * smoothstep(0.22, 0.16, b.x) * step(0.04, depth);
    gel += vec3(0.6, 1.0, 0.5) * bubble * (0.25 + 0.5 * smoothstep(0.17, 0.12, b.x)) * s;
    color = vec4(mix(desktop(uv), gel, inside), 1.0);
}
