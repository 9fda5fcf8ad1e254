#version 450
// Bilinear resampling: the source is read at gl_FragCoord * scale + offset (normalised coordinates).
// A plain resize uses scale = 1 / destination size and offset 0, which maps pixel centres to the
// same relative source positions.
layout(set = 1, binding = 0, std430) readonly buffer Parameters { vec2 scale; vec2 offset; };
layout(set = 2, binding = 0) uniform sampler2D source;
layout(location = 0) out vec4 color;
void main() {
    color = textureLod(source, gl_FragCoord.xy * scale + offset, 0.0);
}
