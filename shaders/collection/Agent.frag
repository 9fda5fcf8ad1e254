#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"

// "007": the blades of a steel aperture turn in and close over the desktop while a crimson sheet
// runs down behind them.
const float blades = 8.0;

void main() {
    float p = progress();
    float a = aspect();
    float t = motionTime();
    float s = clamp(strength(), 0.0, 1.5);
    vec2 c = centred(uv, a);
    float r = length(c);
    float angle = atan(c.y, c.x);

    // The crimson sheet: it runs down from the top with a dripping lower edge.
    float run = mix(-0.1, 1.25, smoothstep(0.08, 0.85, p));
    float drips = 0.06 * fbm(vec2(uv.x * a * 6.0, 0.0), 4) + 0.08 * pow(valueNoise(vec2(uv.x * a * 14.0, 2.0)), 3.0);
    float sheet = fill(uv.y - run - drips) * min(s, 1.0);
    vec3 crimson = mix(vec3(0.55, 0.02, 0.04), vec3(0.3, 0.0, 0.02), smoothstep(0.0, 1.0, uv.y)) *
                   (0.85 + 0.3 * fbm(c * 6.0 + t * 0.02, 3));
    vec3 open = mix(desktop(uv), crimson, sheet);

    // The aperture: a turning polygon whose blades close towards the centre.
    float closing = smoothstep(0.0, 1.0, p);
    float opening = mix(0.62 * length(vec2(a, 1.0)), 0.0, closing);
    float turn = closing * 1.2;
    float sector = TAU / blades;
    float local = mod(angle - turn, sector) - sector * 0.5;
    float polygon = r * cos(local) - opening * cos(sector * 0.5);
    float steel = smoothstep(-0.003, 0.003, polygon);
    // Blade seams curve out from the polygon's corners.
    float seam = mod(angle - turn + r * 2.2, sector);
    float seamLine = exp(-pow(seam * r / 0.004, 2.0));
    float shade = 0.45 + 0.35 * cos(seam * blades - 1.0) + 0.15 * fbm(vec2(r * 40.0, floor((angle - turn + r * 2.2) / sector)), 3);
    vec3 metal = vec3(0.62, 0.63, 0.66) * shade * (0.9 + 0.1 * valueNoise(vec2(r * 300.0, seam * 80.0)));
    metal *= 1.0 - 0.7 * seamLine;
    // A bright ring on the inner edge of the blades.
    metal += vec3(0.9) * exp(-pow(polygon / 0.004, 2.0)) * 0.4 * s;
    color = vec4(mix(open, metal, steel), 1.0);
}
