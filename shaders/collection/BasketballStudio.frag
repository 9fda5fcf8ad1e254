#version 450
#extension GL_GOOGLE_include_directive : require
// Studio leather: the ball's paint on a burnt-orange hide, every pebble of its grain lit, the
// seams pressed deep, scuffs where it was played, a waxy sheen; the panels' own curve as they roll.
#include "Balls.glsl"
#include "Lighting.glsl"

layout(set = 2, binding = 7) uniform sampler2D paint;  // the leather and its seams
layout(set = 2, binding = 8) uniform sampler2D grain;  // r pebbles (repeating), g seam depth, b scuffs

const float pebbleRepeat = 3.0;

void main() {
    float s = clamp(frame.strength, 0.0, 2.0);
    vec2 place = screenPlace(uv);
    vec4 g = texture(grain, uv);

    // Burnt orange: the paint's orange taken deeper and browner.
    vec3 albedo = linearColour(texture(paint, uv).rgb);
    albedo *= mix(vec3(1.0), tint.color.rgb / max(tint.color.r, 1e-3), 0.3);
    albedo = mix(albedo, albedo * 1.3 + vec3(0.03, 0.025, 0.02), g.b * 0.55);

    // Pebbles, at a level of detail that suits the output, so that they never shimmer.
    vec2 size = vec2(textureSize(grain, 0));
    float screen = float(max(textureSize(source, 0).x, 1));
    float lod = log2(max(size.x * pebbleRepeat / screen, 1.0));
    vec2 tile = fract(uv * pebbleRepeat);
    vec2 e = exp2(lod) / size;
    float pebble = textureLod(grain, tile, lod).r;
    vec2 pebbleSlope = vec2(textureLod(grain, fract(tile + vec2(e.x, 0.0)), lod).r - textureLod(grain, fract(tile - vec2(e.x, 0.0)), lod).r,
                            textureLod(grain, fract(tile - vec2(0.0, e.y)), lod).r - textureLod(grain, fract(tile + vec2(0.0, e.y)), lod).r);
    // The seams' depth, from the grain's green.
    vec2 t = 1.0 / size;
    vec2 seamSlope = vec2(texture(grain, uv + vec2(t.x, 0.0)).g - texture(grain, uv - vec2(t.x, 0.0)).g,
                          texture(grain, uv - vec2(0.0, t.y)).g - texture(grain, uv + vec2(0.0, t.y)).g);

    vec3 n = normalize(surfaceNormal() + roundNormal(place) - vec3(0.0, 0.0, 1.0));
    n = leaned(n, -seamSlope * 1.6 * s + pebbleSlope * 0.45 * s);

    float groove = g.g;
    float rubber = 1.0 - smoothstep(0.05, 0.2, luminance(albedo));
    float occlusion = 1.0 - 0.55 * groove * s;
    vec3 key = vec3(1.0, 0.94, 0.86) * lambert(n, keyLight);
    vec3 fill = vec3(0.55, 0.62, 0.75) * 0.35 * lambert(n, vec3(0.6, -0.4, 0.5));
    vec3 c = albedo * (0.22 + key * 0.95 + fill) * occlusion;
    // Wax on the pebbles' tops, dulled where scuffed; the rubber shines more narrowly.
    float sheen = specular(n, keyLight, mix(22.0, 70.0, rubber)) * mix(0.12 + 0.22 * pebble, 0.35, rubber) * (1.0 - 0.7 * g.b);
    c += vec3(1.0, 0.9, 0.78) * sheen * s;
    // Panels still in the air catch more light.
    c *= 1.0 + clamp(world.z * 0.5, -0.2, 0.3);
    color = vec4(c, 1.0);
}
