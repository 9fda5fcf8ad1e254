#version 450
#extension GL_GOOGLE_include_directive : require
#include "CastBlocks.glsl"

// "Blockfall Studio": the falling-block game in cast, bevelled pieces. They tumble down a quarter
// turn and lock into a stack of brilliant colour; bevels and faces mirror the lamp-lit room.
const vec3 palette[7] = vec3[](vec3(0.1, 0.85, 0.95), vec3(0.98, 0.85, 0.1), vec3(0.7, 0.25, 0.95),
                               vec3(0.25, 0.9, 0.3), vec3(0.95, 0.2, 0.2), vec3(0.2, 0.4, 0.98),
                               vec3(0.98, 0.55, 0.1));

void main() {
    float s = clamp(frame.strength, 0.0, 1.5);
    vec3 n = faceNormal();
    vec3 base = palette[min(colour, 6u)] * 0.8;
    // Each cell's face glows a little from within, brightest at its middle.
    vec2 cell = fract(uv * vec2(16.0, 10.0)) - 0.5;
    float inner = 1.0 - smoothstep(0.1, 0.5, max(abs(cell.x), abs(cell.y)));
    vec3 c = castPlastic(base, n, 0.3 + 0.7 * s);
    c += base * inner * 0.25 * n.z * s;
    float alpha = nearFade();
    color = vec4(toneMapPlastic(c) * alpha, alpha);
}
