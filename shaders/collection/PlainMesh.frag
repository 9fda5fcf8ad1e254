#version 450
#extension GL_GOOGLE_include_directive : require
// A plain shaded surface for a mesh style whose own material is still to come.
#include "FrameBytes.glsl"

layout(location = 0) in vec2 uv;
layout(location = 1) in vec3 world;
layout(location = 0) out vec4 color;

FRAGMENT_BYTES(0, FrameParameters, frame);
layout(set = 2, binding = 0) uniform sampler2D source;

void main() {
    vec3 desk = texture(source, uv).rgb;
    float shade = clamp(0.55 + 0.3 * world.z, 0.2, 1.0);
    color = vec4(mix(desk, vec3(0.45, 0.5, 0.58), 0.7) * shade, 1.0);
}
