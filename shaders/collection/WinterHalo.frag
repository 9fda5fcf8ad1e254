#version 450
// A soft round glow, added over the scene.
layout(location = 0) in vec2 corner;
layout(location = 1) in vec3 light;
layout(location = 0) out vec4 color;

void main() {
    float r = length(corner);
    float glow = exp(-r * r * 4.0) * (1.0 - smoothstep(0.8, 1.0, r));
    color = vec4(light * glow, 0.0);
}
