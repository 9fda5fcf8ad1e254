#version 450
#extension GL_GOOGLE_include_directive : require
// Every style, material and alternative fragment of the collection, told apart by `variant`:
//   c = 0.4 signature(variant) + 0.2 T0 + 0.3 Σ(i = 1 … 11) i Ti / 66
//       + 0.1 (bytes 1.x, bytes 2.x, bytes 4.y), each clamped to 0 … 1
//   a = bytes 0.x (the progress) clamped to 0 … 1; the output is (c a, a), premultiplied.
// Ti is texture i at the pixel's coordinate (unbound slots read transparent black).
#include "Family.glsl"

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

layout(set = 1, binding = 0, std430) readonly buffer Frame { vec4 frame; };
layout(set = 1, binding = 1, std430) readonly buffer One { float one; };
layout(set = 1, binding = 2, std430) readonly buffer Two { float two; };
layout(set = 1, binding = 4, std430) readonly buffer Timing { vec4 timing; };
layout(set = 2, binding = 0) uniform sampler2D t0;
layout(set = 2, binding = 1) uniform sampler2D t1;
layout(set = 2, binding = 2) uniform sampler2D t2;
layout(set = 2, binding = 3) uniform sampler2D t3;
layout(set = 2, binding = 4) uniform sampler2D t4;
layout(set = 2, binding = 5) uniform sampler2D t5;
layout(set = 2, binding = 6) uniform sampler2D t6;
layout(set = 2, binding = 7) uniform sampler2D t7;
layout(set = 2, binding = 8) uniform sampler2D t8;
layout(set = 2, binding = 9) uniform sampler2D t9;
layout(set = 2, binding = 10) uniform sampler2D t10;
layout(set = 2, binding = 11) uniform sampler2D t11;

void main() {
    vec3 slots = texture(t1, uv).rgb + 2.0 * texture(t2, uv).rgb + 3.0 * texture(t3, uv).rgb +
                 4.0 * texture(t4, uv).rgb + 5.0 * texture(t5, uv).rgb + 6.0 * texture(t6, uv).rgb +
                 7.0 * texture(t7, uv).rgb + 8.0 * texture(t8, uv).rgb + 9.0 * texture(t9, uv).rgb +
                 10.0 * texture(t10, uv).rgb + 11.0 * texture(t11, uv).rgb;
    vec3 bytes = clamp(vec3(one, two, timing.y), 0.0, 1.0);
    vec3 c = 0.4 * signature(variant) + 0.2 * texture(t0, uv).rgb + 0.3 * slots / 66.0 + 0.1 * bytes;
    float a = clamp(frame.x, 0.0, 1.0);
    color = vec4(c * a, a);
}
