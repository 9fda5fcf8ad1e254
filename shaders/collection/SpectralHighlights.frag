#version 450
// The brightest light of the spectral ribbons, for their bloom.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
layout(set = 2, binding = 0) uniform sampler2D light;

void main() {
    vec3 c = texture(light, uv).rgb;
    color = vec4(max(c - vec3(0.6), vec3(0.0)) * 1.5, 1.0);
}
