#version 450
// rgb = 0.5 T0 + 0.25 T1 + 0.25 T2, alpha 1.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
layout(set = 2, binding = 0) uniform sampler2D t0;
layout(set = 2, binding = 1) uniform sampler2D t1;
layout(set = 2, binding = 2) uniform sampler2D t2;

void main() { color = vec4(0.5 * texture(t0, uv).rgb + 0.25 * texture(t1, uv).rgb + 0.25 * texture(t2, uv).rgb, 1.0); }
