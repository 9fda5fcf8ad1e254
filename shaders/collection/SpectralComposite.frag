#version 450
// The spectral light with its bloom; the plain desktop before the effect starts.
#extension GL_GOOGLE_include_directive : require
#include "FrameBytes.glsl"

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
FRAGMENT_BYTES(0, FrameParameters, frame);
layout(set = 2, binding = 0) uniform sampler2D light;
layout(set = 2, binding = 1) uniform sampler2D bloom;
layout(set = 2, binding = 2) uniform sampler2D source;

void main() {
    float p = clamp(frame.progress, 0.0, 1.0);
    if (p <= 0.0) {
        color = vec4(texture(source, uv).rgb, 1.0);
        return;
    }
    vec3 c = texture(light, uv).rgb + texture(bloom, uv).rgb * 0.9 * smoothstep(0.0, 0.3, p) * clamp(frame.strength, 0.0, 1.5);
    color = vec4(c, 1.0);
}
