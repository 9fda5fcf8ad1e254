#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"
#include "Liquid.glsl"

// "Flood": sea water rises from the bottom and submerges the desktop; the surface rolls, foams
// and throws moving caustic light on everything beneath it.
void main() {
    float p = progress();
    float a = aspect();
    float t = motionTime();
    float s = clamp(strength(), 0.0, 1.5);
    Liquid sea = Liquid(vec3(0.48, 0.72, 0.78), vec3(0.04, 0.26, 0.24), 3.2, 0.035, 0.008 * s);
    float level = liquidLevel(uv.x, p, sea.waves, t, a);
    float height = 1.0 - uv.y;  // above the bottom edge
    float depth = level - height;
    vec3 c = desktop(uv);
    if (depth > -0.05) {
        vec3 under = throughLiquid(sea, uv, depth, t, a);
        under += vec3(0.5, 0.8, 0.9) * caustics(vec2(uv.x * a, uv.y) * 6.0, t) * 0.2 * s * exp(-depth * 1.5);
        // Silt and small debris drifting in the murky water.
        vec2 id;
        vec3 silt = cells(vec2(uv.x * a, uv.y) * 40.0 + vec2(t * 0.1, -t * 0.05), id);
        under += vec3(0.5, 0.55, 0.45) * step(0.8, hash12(id)) * smoothstep(0.12, 0.0, silt.x) * 0.4;
        // Foam and a bright line where the surface meets the air.
        float foam = exp(-pow(depth / 0.012, 2.0)) * (0.6 + 0.4 * fbm(vec2(uv.x * a * 40.0, t), 3));
        float wet = fill(-depth);
        c = mix(c, under, wet);
        c += vec3(0.9, 0.97, 1.0) * foam * 0.9;
        // The spray just above the water darkens the desktop a little.
        c *= 1.0 - 0.25 * exp(-max(-depth, 0.0) * 40.0) * (1.0 - wet);
    }
    // Once it is over the top, the light from above fades into the murk.
    c = mix(c, sea.deep, smoothstep(0.75, 1.0, p) * 0.45);
    color = vec4(c, 1.0);
}
