#version 450
// The spectral light with its bloom; the plain desktop before the effect starts.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
layout(set = 1, binding = 0, std430) readonly buffer Frame { vec4 frame; };  // p, strength, velocity, aspect
layout(set = 2, binding = 0) uniform sampler2D light;
layout(set = 2, binding = 1) uniform sampler2D bloom;
layout(set = 2, binding = 2) uniform sampler2D source;

void main() {
    float p = clamp(frame.x, 0.0, 1.0);
    if (p <= 0.0) {
        color = vec4(texture(source, uv).rgb, 1.0);
        return;
    }
    vec3 c = texture(light, uv).rgb + texture(bloom, uv).rgb * 0.9 * smoothstep(0.0, 0.3, p) * clamp(frame.y, 0.0, 1.5);
    color = vec4(c, 1.0);
}
