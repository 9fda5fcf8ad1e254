#version 450
#extension GL_GOOGLE_include_directive : require
// The generic fold: the desktop (texture 0) mixed toward the signature of 100 + mode index by
// half the progress: rgb = mix(T0, signature(100 + bytes 0.y), 0.5 bytes 0.x), alpha 1.
#include "Family.glsl"

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

layout(set = 1, binding = 0, std430) readonly buffer Frame { vec4 frame; };  // p, mode index, strength, aspect
layout(set = 2, binding = 0) uniform sampler2D source;

void main() {
    float p = clamp(frame.x, 0.0, 1.0);
    color = vec4(mix(texture(source, uv).rgb, signature(100u + uint(max(frame.y, 0.0))), 0.5 * p), 1.0);
}
