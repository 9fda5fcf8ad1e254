#version 450
#extension GL_GOOGLE_include_directive : require
#include "Program.glsl"
#include "collection/Shapes.glsl"

// "Kaleidoscope": the desktop breaks into mirrored wedges that turn around the centre, and the
// tube's coloured glass closes in over it.
layout(set = 2, binding = 1) uniform sampler2D glass;  // stained-glass cells

void main() {
    float p = progress();
    float s = strength();
    float a = aspect();
    float t = motionTime();
    vec2 c0 = centred(uv, a);
    float r = length(c0);
    float angle = atan(c0.y, c0.x);

    // Ten mirrored wedges; the pattern turns slowly.
    float k = smoothstep(0.0, 0.55, p);
    const float wedges = 10.0;
    float wedge = 6.2831853 / wedges;
    float turn = 0.6 * p + 0.15 * t * k;
    float w = mod(angle + turn, 2.0 * wedge);
    w = w > wedge ? 2.0 * wedge - w : w;
    float zoom = mix(1.0, 0.75, k);
    vec2 folded = r * zoom * vec2(cos(w), sin(w));
    vec2 at = vec2(folded.x / a, folded.y) + 0.5;
    vec2 sampleAt = mix(uv, at, k * min(s, 1.0));
    vec3 c = desktop(sampleAt);

    // Coloured glass: its cells tint the wedges, then the rim of the tube closes in.
    vec3 tint = texture(glass, fract(vec2(w / wedge, r * 1.3) * 0.9 + 0.05)).rgb;
    c = mix(c, c * (0.35 + 1.1 * tint), 0.7 * k);
    float rim = 0.95 - 0.95 * smoothstep(0.45, 1.0, p);
    float inside = fill(r - rim);
    // The glass at the tube's end, lit from behind.
    vec3 tube = tint * (0.4 + 0.2 * smoothstep(0.6, 1.0, p)) + vec3(0.05, 0.04, 0.07);
    c = mix(tube, c, inside);
    c += tint * exp(-pow((r - rim) / 0.02, 2.0)) * 0.6 * smoothstep(0.45, 0.6, p);
    color = vec4(c, 1.0);
}
