#version 450
#extension GL_GOOGLE_include_directive : require
#include "FrameBytes.glsl"
#include "Bytes.glsl"

// The stage's backdrop: the desktop under a cold evening sky, dimmer as the snow scene rises, and
// darkened where the art casts its shadow.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

FRAGMENT_BYTES(0, FrameParameters, frame);
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 2, binding = 1) uniform sampler2D shadow;

void main() {
    float p = clamp(frame.progress, 0.0, 1.0);
    vec3 desktop = texture(source, uv).rgb;
    vec3 sky = mix(vec3(0.55, 0.66, 0.82), vec3(0.2, 0.27, 0.42), uv.y);
    vec3 c = mix(desktop, mix(desktop * vec3(0.8, 0.88, 1.0), sky, 0.5), p);
    c *= 1.0 - 0.45 * texture(shadow, uv).r * p;
    color = vec4(c, 1.0);
}
