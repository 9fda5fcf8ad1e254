#version 450
#extension GL_GOOGLE_include_directive : require
#include "FrameBytes.glsl"
#include "IncludedBytes.glsl"

// Puts a built-in material's scene over the desktop.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

FRAGMENT_BYTES(0, FrameParameters, frame);
FRAGMENT_BYTES(1, CompositeOffset, offset);
FRAGMENT_BYTES(2, CompositeMode, composite);
layout(set = 2, binding = 0) uniform sampler2D scene;
layout(set = 2, binding = 1) uniform sampler2D source;

void main() {
    float p = clamp(frame.progress, 0.0, 1.0);
    vec3 desktop = texture(source, uv).rgb;
    if (p <= 0.0) {
        color = vec4(desktop, 1.0);
        return;
    }
    vec4 s = texture(scene, uv + vec2(offset.x, offset.y));
    // A folding sheet carries the whole desktop, so behind it lies only the dark room; behind
    // curtains the desktop stays and the lights dim.
    vec3 back = composite.mode == compositeFoldingSheet ? vec3(0.03, 0.028, 0.026) * (1.0 - p) : desktop * (1.0 - 0.6 * p);
    // The scene is premultiplied by its coverage.
    color = vec4(back * (1.0 - clamp(s.a, 0.0, 1.0)) + s.rgb, 1.0);
}
