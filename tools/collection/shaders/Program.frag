#version 450
// A catalog program: its first texture (fragment texture 1), alpha 1.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
layout(set = 2, binding = 1) uniform sampler2D first;

void main() { color = vec4(texture(first, uv).rgb, 1.0); }
