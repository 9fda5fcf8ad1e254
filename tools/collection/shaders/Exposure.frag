#version 450
// One radial exposure pass: rgb = T0 exp(bytes 0.x) bytes 0.z, alpha 1.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
layout(set = 1, binding = 0, std430) readonly buffer Pass { vec4 pass; };
layout(set = 2, binding = 0) uniform sampler2D source;

void main() { color = vec4(texture(source, uv).rgb * exp(pass.x) * pass.z, 1.0); }
