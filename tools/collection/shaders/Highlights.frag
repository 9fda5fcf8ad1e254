#version 450
// Highlights of texture 0: rgb = max(T0 - 0.25, 0), alpha 1.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
layout(set = 2, binding = 0) uniform sampler2D source;

void main() { color = vec4(max(texture(source, uv).rgb - 0.25, 0.0), 1.0); }
