#version 450
// Copies the stage's picture into the output.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
layout(set = 2, binding = 0) uniform sampler2D picture;

void main() { color = vec4(texture(picture, uv).rgb, 1.0); }
