#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"

// "Slime V2": a translucent lime gel is pressed up behind the glass from the bottom edge. Its level
// comes from the gel solver: the bank behind, the film that wets the glass in front of it and the
// fold between them. Bubbles and green ribbons rise inside it; the desktop shows through, bent.
layout(set = 2, binding = 11) uniform sampler2D veils;  // red, green: ribbons; blue: caustics

const int columns = 25;

// A layer's level at x (0 … 1), in screen coordinates from the top; 1.035 is empty. A Catmull-Rom
// curve through the columns keeps the rim round.
float level(int first, float x) {
    float f = clamp(x * float(columns) - 0.5, 0.0, float(columns - 1));
    int i = int(floor(f));
    float t = f - float(i);
    float a = gel[first + max(i - 1, 0)], b = gel[first + i];
    float c = gel[first + min(i + 1, columns - 1)], d = gel[first + min(i + 2, columns - 1)];
    return b + 0.5 * t * (c - a + t * (2.0 * a - 5.0 * b + 4.0 * c - d + t * (3.0 * (b - c) + d - a)));
}

void main() {
    float p = progress();
    float a = aspect();
    float t = motionTime();
    float s = clamp(strength(), 0.0, 1.5);
    vec2 q = vec2(uv.x * a, uv.y);

    float bank = level(0, uv.x), film = level(27, uv.x), fold = level(54, uv.x);
    float wobble = 0.006 * (fbm(vec2(q.x * 9.0, t * 0.3), 3) - 0.5);
    float top = min(bank, film) + wobble;
    float depth = uv.y - top;  // > 0 inside the gel
    float inside = fill(-depth);
    float back = uv.y - bank - wobble;  // > 0 in the thick bank behind the film

    // Ribbons and bubbles rise through the gel.
    vec2 rise = vec2(0.0, t * 0.05);
    vec4 veil = texture(veils, vec2(q.x * 0.55, uv.y * 0.7) + rise);
    vec4 veil2 = texture(veils, vec2(q.x * 0.9 + 0.3, uv.y * 1.1) + rise * 1.6);

    // The bank bends the desktop behind it; the thin film barely does.
    float thickness = smoothstep(0.0, 0.25, back);
    vec2 bend = (vec2(veil.g, veil2.r) - 0.5) * 0.035 * s * (0.3 + 0.7 * thickness);
    vec3 behind = desktop(clamp(uv + bend * inside, 0.0, 1.0));
    vec3 lime = vec3(0.55, 0.92, 0.12);
    vec3 gel = mix(behind * vec3(0.6, 1.0, 0.35), lime * (0.55 + 0.45 * luminance(behind)), 0.35 + 0.3 * thickness);
    // Dark green ribbons deep in the bank, pale lime ones nearer the glass.
    gel = mix(gel, vec3(0.12, 0.45, 0.04), veil.r * smoothstep(0.0, 0.06, back) * 0.6 * min(s, 1.0));
    gel = mix(gel, vec3(0.8, 1.0, 0.45), veil2.g * smoothstep(0.0, 0.03, depth) * 0.3 * min(s, 1.0));
    gel += lime * veil.b * 0.12 * thickness * s;  // caustics

    // Bubbles: round, with a bright rim and a glint.
    vec2 id;
    vec3 b = cells(q * 14.0 + vec2(0.0, t * 0.9), id);
    float small = 0.08 + 0.14 * hash12(id);
    float bubble = step(0.6, hash12(id + 3.1)) * smoothstep(small + 0.03, small, b.x) * smoothstep(0.02, 0.08, back);
    float ring = bubble * smoothstep(small * 0.6, small, b.x);
    gel += (vec3(0.75, 1.0, 0.6) * ring * 0.5 + vec3(0.35, 0.5, 0.2) * bubble * 0.2) * s;

    // The meniscus at the top, the crease where the film folds onto the bank, a sheen down the glass.
    float rim = exp(-pow((depth - 0.006) / 0.006, 2.0));
    gel += vec3(0.85, 1.0, 0.7) * rim * 0.55;
    float crease = exp(-pow((uv.y - fold) / 0.005, 2.0)) * step(fold, bank - 0.002) * smoothstep(0.0, 0.02, depth);
    gel += vec3(0.6, 0.9, 0.3) * crease * 0.35 * s;
    float sheen = smoothstep(0.2, 0.0, abs(q.x - 0.28 * a - 0.08 * sin(uv.y * 3.0))) * 0.08;
    gel += vec3(sheen) * smoothstep(0.0, 0.1, depth);

    color = vec4(mix(desktop(uv), gel, inside), 1.0);
}
