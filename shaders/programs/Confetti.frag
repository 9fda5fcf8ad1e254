#version 450
#extension GL_GOOGLE_include_directive : require
#include "Program.glsl"
#include "collection/Noise.glsl"
#include "collection/Shapes.glsl"

// "Confetti": paper confetti tumbles down over the desktop, thicker and thicker, and piles up from
// the bottom until the heap buries the screen.
layout(set = 2, binding = 1) uniform sampler2D paper;  // a tile of confetti bits, repeated by hand

// One falling bit: a paper strip in its cell, coloured like the heap's bits.
vec4 piece(vec2 local, float angle, vec2 seed) {
    vec2 r = rotation(angle) * (local - 0.5);
    float d = sdBox(r, vec2(0.28, 0.11));
    float inside = clamp(0.5 - d * 12.0, 0.0, 1.0);
    vec3 c = texture(paper, fract(seed)).rgb;
    c = length(c) < 0.2 ? vec3(0.95, 0.75, 0.2) : c;
    return vec4(c * (0.8 + 0.3 * cos(angle)), inside);
}

void main() {
    float p = progress();
    float s = strength();
    float a = aspect();
    float t = motionTime();
    vec3 c = desktop(uv);
    vec2 q = vec2(uv.x * a, uv.y);

    // The heap: its ragged top rises with the progress and covers everything at the end.
    float top = 1.08 - 1.25 * smoothstep(0.12, 1.0, p) + 0.05 * (fbm(vec2(q.x * 3.0, 0.5), 4) - 0.5);
    float inHeap = fill(top - uv.y);
    if (inHeap > 0.0) {
        vec3 heap = vec3(0.32, 0.22, 0.36);
        float cover = 0.0;
        for (int i = 0; i < 4; ++i) {
            vec2 at = q * (1.3 + float(i) * 0.45) + vec2(float(i) * 0.37, float(i) * 0.61);
            vec4 bit = texture(paper, fract(at));
            heap = mix(heap, bit.rgb * (0.7 + 0.15 * float(i)), bit.a);
            cover = max(cover, bit.a);
        }
        // Shade the heap towards its depths so it reads as a pile.
        float depth = clamp((uv.y - top) * 3.0, 0.0, 1.0);
        heap *= 1.0 - 0.35 * depth;
        c = mix(c, heap, inHeap);
    }

    // Falling bits in two layers, denser with the progress.
    for (int layer = 0; layer < 2; ++layer) {
        float size = 0.05 + 0.03 * float(layer);
        vec2 g = q / size + vec2(float(layer) * 5.3, -t * (0.9 + 0.5 * float(layer)));
        vec2 cell = floor(g);
        float h = hash12(cell + float(layer) * 31.0);
        float shown = smoothstep(h, h + 0.15, p * 1.3 * min(s, 1.5));
        if (shown <= 0.0) continue;
        vec2 local = fract(g) - (hash22(cell) - 0.5) * 0.4;
        float angle = t * (2.0 + 3.0 * h) + h * 6.28;
        // A flutter: the bit turns and shows its narrow side now and then.
        local.x = (local.x - 0.5) / max(abs(cos(angle * 0.7)), 0.25) + 0.5;
        if (any(lessThan(local, vec2(0.0))) || any(greaterThan(local, vec2(1.0)))) continue;
        vec4 bit = piece(local, angle, hash22(cell + 7.0));
        c = mix(c, bit.rgb, bit.a * shown * step(uv.y, top + 0.02));
    }
    color = vec4(c, 1.0);
}
