#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"
#include "Aurora.glsl"

// "Northern Lights": night falls from the top of the screen and curtains of aurora made of fire
// ripple across it, red at their tops, orange and yellow at the hems.
void main() {
    float p = progress();
    float a = aspect();
    float t = motionTime();
    float s = clamp(strength(), 0.0, 1.5);
    vec2 q = vec2(uv.x * a, uv.y);
    // Night comes down from the top.
    float night = smoothstep(uv.y - 0.35, uv.y + 0.05, p * 1.4 - 0.1);
    vec3 sky = mix(vec3(0.01, 0.0, 0.03), vec3(0.06, 0.01, 0.03), uv.y) + vec3(0.9) * stars(q) * 0.8;
    vec3 c = mix(desktop(uv) * (1.0 - 0.5 * smoothstep(0.0, 0.6, p)), sky, night);
    float light = 0.0;
    vec3 fire = vec3(0.0);
    for (int i = 0; i < 3; ++i) {
        float fi = float(i);
        float base = mix(-0.2, 0.55 + fi * 0.14, smoothstep(0.05 + fi * 0.1, 0.8, p));
        float l = curtainLight(q, base, 0.22 + 0.08 * fi, t, fi * 3.7);
        // Hot at the hem, cooling to red higher up.
        float above = clamp((base - q.y) / 0.35, 0.0, 1.0);
        vec3 hue = mix(vec3(1.0, 0.85, 0.3), vec3(0.9, 0.12, 0.02), above);
        fire += hue * l * (0.9 - 0.2 * fi);
        light += l;
    }
    c += fire * s * smoothstep(0.0, 0.25, p) * 1.3;
    color = vec4(c, 1.0);
}
