#version 450
// Texture 0 sampled with its sampler at the pixel's relative position.
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 1, binding = 0, std430) readonly buffer Params { vec4 size; };
layout(location = 0) out vec4 color;
void main() { color = texture(source, gl_FragCoord.xy / size.xy); }
