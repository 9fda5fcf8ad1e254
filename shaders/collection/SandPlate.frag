#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"
#include "Weather.glsl"

// "Sandstorm": a crosswind from the right drives a sheet of sand over the desktop, which blurs and
// cools behind it; the lee slope of a dune rises from the bottom and the wind shears golden grains
// off its ridge.
// Plate at 4 and 5, the grain map at 6, the dune bed at 7; the blurred desktop at 1.
void main() {
    float p = progress();
    float s = clamp(strength(), 0.0, 2.0);
    float a = aspect();
    float t = motionTime();
    float e = smoothstep(0.0, 1.0, p);

    // Behind the sand the desktop goes soft and takes the cool light.
    vec3 back = mix(desktop(uv), texture(auxiliary, uv).rgb, smoothstep(0.05, 0.6, p));
    back = mix(back, grade(back, vec3(0.78, 0.86, 1.0), 0.5) * (0.9 - 0.25 * uv.x), 0.8 * smoothstep(0.0, 0.7, p) * min(s, 1.0));

    // The sheet of sand in the air, roughened by the grain and streaked along the wind.
    vec2 wind = vec2(t * 0.35 * (0.6 + 0.4 * s), 0.0);
    vec4 grain = texture(slot6, vec2(uv.x * a, uv.y) * 1.5 + wind);
    vec4 streak = texture(slot6, vec2(uv.x * a * 0.5, uv.y * 2.0) + wind * 1.6);
    vec4 sheet = plate(uv);
    sheet.rgb *= 0.82 + 0.3 * grain.r + 0.18 * streak.g;
    sheet.a = clamp(sheet.a * (0.85 + 0.3 * streak.g * s), 0.0, 1.0);
    sheet.rgb = min(sheet.rgb, vec3(sheet.a));
    vec3 c = over(sheet, back);

    // The dune climbs into view from the bottom.
    float rise = 1.0 - (1.0 - p) * (1.0 - p);
    float top = 1.05 - 0.85 * rise;
    vec2 bedAt = vec2(uv.x * 0.85 + 0.08 + 0.03 * p, (uv.y - top) / 0.9);
    vec4 bed = bedAt.y > 0.0 ? texture(slot7, bedAt) : vec4(0.0);
    // The ridge line, as the bed picture draws it; a cool rim light runs along it.
    float ridgeY = top + 0.9 * (0.3 + 0.1 * sin(bedAt.x * 6.5 + 0.5) + 0.04 * sin(bedAt.x * 17.0 + 1.3));
    float above = ridgeY - uv.y;
    float ridgeLight = exp(min(above, 0.0) / 0.025) * (1.1 - uv.x);
    vec3 dune = bed.rgb * (0.92 + 0.16 * grain.r) + vec3(0.3, 0.38, 0.52) * ridgeLight * 0.35;
    c = mix(c, dune, bed.a);

    // Grains shorn off the ridge, carried to the left in thinning plumes.
    float plume = smoothstep(0.0, 0.02, above) * exp(-max(above, 0.0) / (0.05 + 0.05 * s));
    float gusts = fbm(vec2(uv.x * a * 3.0 + t * 1.4, uv.y * 18.0), 4);
    plume *= smoothstep(0.35, 0.8, gusts) * smoothstep(0.05, 0.35, p) * s;
    c = mix(c, vec3(0.93, 0.74, 0.43) * (0.9 + 0.3 * streak.g), clamp(plume, 0.0, 0.9));
    // Single grains that catch the light as they fly.
    float glint = texture(slot6, vec2(uv.x * a, uv.y) * 2.3 + wind * 3.0).b * (plume + 0.3 * sheet.a);
    c += vec3(1.0, 0.9, 0.65) * glint * 0.6 * smoothstep(0.0, 0.2, p);
    color = vec4(c, 1.0);
}
