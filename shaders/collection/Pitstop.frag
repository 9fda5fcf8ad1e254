#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"

// "Pit Stop": a corrugated steel garage shutter rolls down out of its housing over the desktop and
// lands with its heavy bottom bar.
const float ribs = 26.0;

void main() {
    float p = progress();
    float a = aspect();
    float s = clamp(strength(), 0.0, 1.5);
    float housing = 0.07 * smoothstep(0.0, 0.15, p);
    float bottom = mix(housing, 1.02, smoothstep(0.05, 0.97, p));
    vec2 q = vec2(uv.x * a, uv.y);
    vec3 c = desktop(uv);
    // The shutter's shadow on the desktop just below its edge, and the dimming behind it.
    c *= 1.0 - 0.5 * s * exp(-max(uv.y - bottom, 0.0) * 25.0) * step(bottom, uv.y) * smoothstep(0.0, 0.1, p);

    // The curtain of ribs moves with the shutter.
    float y = (uv.y - bottom) * ribs;
    float rib = fract(y);
    float profile = cos(rib * TAU);
    float light = 0.62 + 0.3 * profile + 0.08 * sin(rib * TAU);
    float grime = fbm(q * vec2(3.0, 9.0) + vec2(0.0, -bottom * 9.0), 4);
    vec3 steel = vec3(0.62, 0.64, 0.66) * light * (0.8 + 0.3 * grime);
    steel += vec3(0.9) * pow(max(profile, 0.0), 24.0) * 0.25 * s;
    steel *= 0.9 + 0.1 * valueNoise(vec2(q.x * 300.0, floor(y) * 3.0));
    float shutter = fill(uv.y - bottom) * step(housing, uv.y);
    c = mix(c, steel, shutter);

    // The bottom bar with its handle and rubber seal.
    float bar = fill(abs(uv.y - (bottom - 0.022)) - 0.022) * step(housing, uv.y);
    vec3 barColour = vec3(0.35, 0.36, 0.38) * (0.8 + 0.4 * smoothstep(bottom - 0.044, bottom - 0.02, uv.y));
    float handle = fill(sdRoundBox(vec2(q.x - 0.5 * a, uv.y - (bottom - 0.024)), vec2(0.08, 0.007), 0.006));
    barColour = mix(barColour, vec3(0.82, 0.84, 0.86), handle);
    float seal = fill(abs(uv.y - (bottom - 0.002)) - 0.003);
    barColour = mix(barColour, vec3(0.05), seal);
    c = mix(c, barColour, bar);

    // The housing at the top: a steel box with a lit front edge.
    float box = fill(uv.y - housing);
    vec3 boxColour = vec3(0.5, 0.52, 0.55) * (0.7 + 0.5 * uv.y / max(housing, 1e-3)) * (0.9 + 0.1 * grime);
    c = mix(c, boxColour, box);
    color = vec4(c, 1.0);
}
