#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"
#include "Aurora.glsl"

// "Northern Lights V2": a violet dusk sky with a low glow on the horizon; amber curtains of rays
// fold back on themselves as they ripple, their folds lit brighter, over a dark ridge.
void main() {
    float p = progress();
    float a = aspect();
    float t = motionTime();
    float s = clamp(strength(), 0.0, 1.5);
    vec2 q = vec2(uv.x * a, uv.y);
    float dusk = smoothstep(uv.y - 0.3, uv.y + 0.1, p * 1.45 - 0.12);
    vec3 sky = mix(vec3(0.10, 0.04, 0.22), vec3(0.34, 0.12, 0.36), smoothstep(0.1, 0.95, uv.y));
    sky += vec3(0.9, 0.45, 0.2) * exp(-pow((1.0 - uv.y) / 0.12, 2.0)) * 0.5;  // the last light
    sky += vec3(1.0, 0.9, 0.8) * stars(q) * (1.0 - uv.y) * 0.9;
    vec3 c = mix(desktop(uv) * (1.0 - 0.45 * smoothstep(0.0, 0.6, p)), sky, dusk);

    vec3 rays = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        float fi = float(i);
        float base = mix(-0.25, 0.5 + fi * 0.1, smoothstep(0.04 + fi * 0.08, 0.82, p));
        // Folds: the curtain's path doubles back where its slope turns.
        float fold = sin(q.x * (3.0 + fi) + t * 0.4 + fi * 2.0);
        float l = curtainLight(q + vec2(0.03 * fold, 0.0), base, 0.3 + 0.06 * fi, t, fi * 5.3 + 1.0);
        float crease = pow(1.0 - abs(fold), 6.0);
        float above = clamp((base - q.y) / 0.45, 0.0, 1.0);
        vec3 hue = mix(vec3(1.0, 0.6, 0.15), vec3(0.8, 0.35, 0.4), smoothstep(0.55, 1.0, above));
        rays += hue * l * (0.45 + 0.8 * crease) * (1.0 - 0.15 * fi);
    }
    c += toneMap(rays * s * smoothstep(0.0, 0.25, p));
    // A dark ridge rises along the bottom as the scene takes over.
    float ridge = 1.0 - uv.y - (0.05 + 0.04 * fbm(vec2(q.x * 3.0, 1.0), 4)) * smoothstep(0.3, 0.9, p);
    c = mix(c, vec3(0.03, 0.015, 0.05), fill(ridge) * smoothstep(0.3, 0.6, p));
    color = vec4(c, 1.0);
}
