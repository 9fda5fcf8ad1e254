#version 450
#extension GL_GOOGLE_include_directive : require
#include "LiquidMesh.glsl"

// "Venom V2": black tendrils in soft light; broad satin reflections drift over them as they grip
// the glass. Premultiplied output.
void main() {
    float p = progress();
    float t = motionTime();
    // Broad bands of light, one slow and wide, one narrower across it.
    float wide = 0.5 + 0.5 * sin(dot(world.xy, vec2(1.1, 0.7)) * 2.2 - p * 5.0 - t * 0.3);
    float narrow = 0.5 + 0.5 * sin(dot(world.xy, vec2(-0.6, 1.0)) * 5.0 + p * 7.0 + t * 0.5);
    float sheen = pow(wide, 3.0) * 0.6 + pow(narrow, 6.0) * 0.35;
    sheen *= 0.6 + 0.4 * fbm(uv * vec2(16.0, 10.0), 3);
    vec3 c = vec3(0.02, 0.02, 0.028) + vec3(0.6, 0.63, 0.74) * sheen * (0.3 + 0.7 * min(strength(), 1.0));
    color = vec4(c, 1.0);
}
