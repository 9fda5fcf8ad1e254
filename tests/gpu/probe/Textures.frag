#version 450
// Channel r from texture 0, g from texture 3, b from texture 7, a from texture 15 (texel 0, 0 each).
layout(set = 2, binding = 0) uniform sampler2D t0;
layout(set = 2, binding = 3) uniform sampler2D t3;
layout(set = 2, binding = 7) uniform sampler2D t7;
layout(set = 2, binding = 15) uniform sampler2D t15;
layout(location = 0) out vec4 color;
void main() {
    color = vec4(texelFetch(t0, ivec2(0), 0).r, texelFetch(t3, ivec2(0), 0).g, texelFetch(t7, ivec2(0), 0).b,
                 texelFetch(t15, ivec2(0), 0).a);
}
