#version 450
// A catalog program that shows its first texture (fragment texture 1) at the pixel's coordinates.
layout(location = 0) in vec2 uv;
layout(set = 2, binding = 1) uniform sampler2D first;
layout(location = 0) out vec4 color;
void main() { color = texture(first, uv); }
