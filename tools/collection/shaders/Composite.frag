#version 450
#extension GL_GOOGLE_include_directive : require
// The scene (texture 0, premultiplied) over the desktop (texture 1), plus texture 2:
//   composite:         rgb = S + D (1 - S.a) + 0.25 (bytes 1.x) T2
//   crystal (variant 1): rgb = S + D (1 - S.a) + 0.25 T2
// clamped to 0 … 1, alpha 1.
#include "Family.glsl"

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

layout(set = 1, binding = 1, std430) readonly buffer Glow { float glowWeight; };
layout(set = 2, binding = 0) uniform sampler2D scene;
layout(set = 2, binding = 1) uniform sampler2D source;
layout(set = 2, binding = 2) uniform sampler2D extra;

void main() {
    vec4 s = texture(scene, uv);
    float weight = variant == 1u ? 1.0 : glowWeight;
    vec3 rgb = s.rgb + texture(source, uv).rgb * (1.0 - s.a) + 0.25 * weight * texture(extra, uv).rgb;
    color = vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
