#version 450
// Keeps the luminous part of a scene for its glow.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
layout(set = 2, binding = 0) uniform sampler2D scene;

void main() {
    vec4 s = texture(scene, uv);
    float l = dot(s.rgb, vec3(0.2126, 0.7152, 0.0722));
    color = vec4(s.rgb * smoothstep(0.55, 1.1, l), 1.0);
}
