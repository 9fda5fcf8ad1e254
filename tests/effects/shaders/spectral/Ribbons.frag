#version 450
// The integrated light down to this pixel's row, printed with the ribbon texture.
layout(location = 0) in vec2 uv;
layout(set = 1, binding = 0, std430) readonly buffer Frame { vec4 params; };
layout(set = 2, binding = 1) uniform sampler2D columns;
layout(set = 2, binding = 2) uniform sampler2D ribbons;
layout(location = 0) out vec4 color;
void main() {
    ivec2 size = textureSize(columns, 0);
    ivec2 texel = ivec2(min(int(uv.x * float(size.x)), size.x - 1), min(int(uv.y * float(size.y - 1)), size.y - 2) + 1);
    color = vec4(texelFetch(columns, texel, 0).rgb * texture(ribbons, uv).rgb * params.y, 1.0);
}
