#version 450
#extension GL_GOOGLE_include_directive : require
// The camera material of the mesh styles: the style's paint picture laid over the shut surface,
// lit by its light picture. Paint: colour and coverage (alpha). Light: a multiplier, 0.5 = as
// painted, so a light map can both darken creases and add sheen. Premultiplied output.
#include "FrameBytes.glsl"

layout(location = 0) in vec2 uv;
layout(location = 1) in vec3 world;
layout(location = 0) out vec4 color;

FRAGMENT_BYTES(0, FrameParameters, frame);
layout(set = 2, binding = 6) uniform sampler2D light;
layout(set = 2, binding = 7) uniform sampler2D paint;

void main() {
    vec4 p = texture(paint, uv);
    vec3 l = 2.0 * texture(light, uv).rgb;
    // Pieces still in the air, nearer the eye, catch a little more light.
    float lift = clamp(world.z * 0.4, -0.25, 0.35);
    vec3 c = p.rgb * l * (1.0 + lift);
    color = vec4(c * p.a, p.a);
}
