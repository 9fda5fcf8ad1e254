#version 450
#extension GL_GOOGLE_include_directive : require
#include "CastBlocks.glsl"

// "Bricks Studio": glossy toy bricks drop from above the eye and click onto the studs, two walls
// growing from the sides until they meet; the room's festoon lamps glint on every face and stud.
const vec3 palette[5] = vec3[](vec3(0.72, 0.06, 0.05), vec3(0.9, 0.88, 0.84), vec3(0.95, 0.7, 0.05),
                               vec3(0.05, 0.25, 0.68), vec3(0.08, 0.48, 0.18));

void main() {
    float s = clamp(frame.strength, 0.0, 1.5);
    vec3 n = faceNormal();
    vec3 base = palette[min(colour, 4u)];
    // The mould's faint ripple across the faces.
    float ripple = 0.96 + 0.04 * sin(uv.x * 220.0 + sin(uv.y * 90.0) * 2.0);
    vec3 c = castPlastic(base * ripple, n, 0.35 + 0.65 * s);
    // Bricks still high in the air are in the room's warm half-light.
    float air = clamp(world.z / 1.9, 0.0, 1.0);
    c = mix(c, c * vec3(1.05, 0.9, 0.75), air * 0.5);
    float alpha = nearFade();
    color = vec4(toneMapPlastic(c) * alpha, alpha);
}
