#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"
#include "Ice.glsl"
#include "Snow.glsl"

// "Snowfall V2": wind drives fresh powder across the glass in swirling gusts; it piles into rippled
// drifts that climb from the sill, and six-armed ice crystals settle on the pane above them.
float crystalStar(vec2 q, float cell, float p, float seed) {
    vec2 id = floor(q / cell);
    vec2 f = q / cell - id - 0.5 - 0.3 * (hash22(id + seed) - 0.5);
    float born = 0.12 + 0.7 * hash12(id + seed * 2.3);
    float grow = smoothstep(born, born + 0.15, p) * step(0.7, hash12(id + seed * 5.7));
    float r = length(f);
    float angle = atan(f.y, f.x) + hash12(id) * TAU;
    float arms = pow(abs(cos(angle * 3.0)), 14.0);       // six arms
    float twigs = pow(abs(cos(angle * 9.0)), 10.0) * 0.45;  // and their side twigs
    float reach = (0.22 + 0.16 * hash12(id + seed * 7.1)) * grow;
    float within = 1.0 - smoothstep(reach * 0.6, reach + 1e-4, r);
    float star = (arms + twigs * step(0.35 * reach, r)) * within + (1.0 - smoothstep(0.0, 0.05, r));
    return clamp(star * grow, 0.0, 1.0);
}

void main() {
    float p = progress();
    float a = aspect();
    float s = clamp(strength(), 0.0, 1.5);
    float t = motionTime();
    float lod = fieldLod(slot7);
    vec4 field = textureLod(slot7, uv, lod);
    vec2 q = vec2(uv.x * a, uv.y);

    // Gusts: the powder is carried along a swirling wind.
    vec2 swirl = vec2(fbm(q * 1.5 + vec2(t * 0.3, 0.0), 3), fbm(q * 1.5 + vec2(4.0, t * 0.25), 3)) - 0.5;
    vec2 wind = vec2(0.55, -0.12);
    vec2 carried = q + swirl * 0.25;
    float gust = smoothstep(0.0, 0.2, p) * min(s, 1.0);
    float powder = flakes(carried, t, 0.07, 0.01, wind, 2.0) + flakes(carried, t, 0.04, 0.006, wind * 1.4, 9.0) * 0.8 +
                   flakes(carried, t, 0.025, 0.004, wind * 1.8, 15.0) * 0.6;
    float haze = fbm(carried * 3.0 - wind * t * 1.5, 4);  // streaks of blown snow

    // The cold glass above the drift.
    vec3 c = chill(softDesktop(uv, 0.006 * p, a), 0.6 * smoothstep(0.0, 0.7, p) * min(s, 1.0));
    c = mix(c, vec3(0.8, 0.86, 0.95), clamp(haze * haze * 1.6 * gust, 0.0, 0.6));
    c = mix(c, snowWhite, clamp(powder * gust, 0.0, 1.0));

    // Ice crystals settle on the pane.
    float stars = max(crystalStar(q, 0.2, p, 3.0), crystalStar(q + 0.07, 0.12, p, 11.0) * 0.7);
    c = mix(c, vec3(0.93, 0.97, 1.0), stars * 0.85 * min(s, 1.0));

    // The drift climbs from the sill with a wind-carved crest.
    float crest = 1.0 - (p * 1.2 - 0.05) + 0.09 * (fbm(vec2(q.x * 2.5 + t * 0.05, 0.0), 4) - 0.5) +
                  0.05 * sin(q.x * 6.0 + 1.3);
    float depth = uv.y - crest;  // > 0 inside the drift
    float drift = smoothstep(-0.01, 0.015, depth) * clamp(s, 0.4, 1.0);
    vec3 snow = settledSnow(slot7, uv, field.g, lod);
    snow *= 0.96 + 0.04 * field.a;  // the wind's ripples
    snow = mix(snow, snowShadow, smoothstep(0.0, 0.35, depth) * 0.25);  // deeper snow lies in shade
    snow += vec3(0.12, 0.1, 0.05) * smoothstep(0.03, 0.0, abs(depth - 0.012));  // the lit crest
    snow += vec3(0.3) * field.b;
    c = mix(c, snow, clamp(drift, 0.0, 1.0));

    color = vec4(mix(desktop(uv), c, smoothstep(0.0, 0.03, p)), 1.0);
}
