#version 450
#extension GL_GOOGLE_include_directive : require
#include "Common.glsl"
#include "FrameBytes.glsl"

// Paper shading of the flat origami sheet (premultiplied, opaque where the sheet is).
layout(location = 0) in vec2 uv;
layout(location = 1) in float shade;
layout(location = 0) out vec4 color;

FRAGMENT_BYTES(0, FrameParameters, frame);
FRAGMENT_BYTES(4, EffectTiming, timing);
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 2, binding = 7) uniform sampler2D paper;

void main() {
    float p = clamp(frame.progress, 0.0, 1.0);
    float aspect = max(frame.aspect, 1e-3);
    vec3 desktop = texture(source, uv).rgb;
    float grain = texture(paper, tile(uv * vec2(aspect, 1.0) * 1.5)).r;
    float w = smoothstep(0.0, 0.15, p);
    vec3 c = desktop * mix(1.0, 0.9 + 0.2 * grain, w) * mix(1.0, shade, w);
    color = vec4(c, 1.0);
}
