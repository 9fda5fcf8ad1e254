#version 450
// A catalog program: the desktop seen through its first texture, more of it as the lid closes.
layout(location = 0) in vec2 uv;
layout(set = 1, binding = 0, std430) readonly buffer Frame { vec4 params; };
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 2, binding = 1) uniform sampler2D rings;
layout(location = 0) out vec4 color;
void main() {
    vec4 desktop = texture(source, uv);
    color = vec4(mix(desktop.rgb, desktop.rgb * texture(rings, uv * 3.0).rgb, params.x), 1.0);
}
