#version 450
// The desktop at p 0, light and bloom at p 1.
layout(location = 0) in vec2 uv;
layout(set = 1, binding = 0, std430) readonly buffer Frame { vec4 params; };
layout(set = 2, binding = 0) uniform sampler2D light;
layout(set = 2, binding = 1) uniform sampler2D bloom;
layout(set = 2, binding = 2) uniform sampler2D source;
layout(location = 0) out vec4 color;
void main() {
    vec3 lit = texture(light, uv).rgb + texture(bloom, uv).rgb;
    color = vec4(mix(texture(source, uv).rgb, lit, params.x), 1.0);
}
