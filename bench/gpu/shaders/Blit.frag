#version 450
// Textured full-screen copy: the baseline.
layout(set = 1, binding = 0, std430) readonly buffer Frame { vec4 params; };
layout(set = 2, binding = 0) uniform sampler2D source;
layout(location = 0) out vec4 color;
void main() {
    vec2 size = vec2(textureSize(source, 0));
    color = texture(source, gl_FragCoord.xy / size);
}
