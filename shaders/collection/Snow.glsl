// Falling flakes and settled snow, shared by the snow looks. Needs Bindings.glsl, Noise.glsl,
// Shapes.glsl and Lighting.glsl.
#ifndef SNOOZLE_COLLECTION_SNOW_GLSL
#define SNOOZLE_COLLECTION_SNOW_GLSL

const vec3 snowWhite = vec3(0.9, 0.94, 1.0);
const vec3 snowShadow = vec3(0.66, 0.74, 0.86);

// One layer of flakes falling through cells of `cell` screen heights, drifting with `wind`
// (screen heights a second), each flake a soft disc of `size`; q has x scaled by the aspect.
float flakes(vec2 q, float t, float cell, float size, vec2 wind, float seed) {
    vec2 at = q - wind * t;
    // Each column of cells sways on its own.
    at.x += 0.3 * cell * sin(t * 0.9 + floor(at.y / cell) * 1.7 + seed);
    vec2 id = floor(at / cell);
    vec2 f = at / cell - id;
    vec2 centre = 0.2 + 0.6 * hash22(id + seed);
    float present = step(0.35, hash12(id + seed * 3.1));
    float d = length(f - centre) * cell;
    return present * smoothstep(size, size * 0.3, d);
}

// Settled snow shaded from the relief in a field's channel: lit from the upper left, blue in the hollows.
vec3 settledSnow(sampler2D field, vec2 at, float relief, float lod) {
    vec2 step = vec2(0.012, 0.02);
    float dx = textureLod(field, at + vec2(step.x, 0.0), lod + 1.0).g - textureLod(field, at - vec2(step.x, 0.0), lod + 1.0).g;
    float dy = textureLod(field, at + vec2(0.0, step.y), lod + 1.0).g - textureLod(field, at - vec2(0.0, step.y), lod + 1.0).g;
    vec3 n = slopeNormal(vec2(dx, dy), 2.5);
    float light = lambert(n, vec3(-0.4, -0.5, 0.9));
    return mix(snowShadow, snowWhite, clamp(0.05 + 0.85 * light + 0.15 * relief, 0.0, 1.0));
}

float fieldLod(sampler2D field) { return log2(max(float(textureSize(field, 0).y) * pixelSize(), 1.0)); }

#endif
