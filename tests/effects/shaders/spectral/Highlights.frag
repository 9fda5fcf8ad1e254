#version 450
// Light above one half.
layout(location = 0) in vec2 uv;
layout(set = 2, binding = 0) uniform sampler2D light;
layout(location = 0) out vec4 color;
void main() { color = vec4(max(texture(light, uv).rgb - 0.5, 0.0), 1.0); }
