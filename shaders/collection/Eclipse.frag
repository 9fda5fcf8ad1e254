#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"

// "Eclipse": a dark disc slides in from the left and grows across the screen; the light around it
// dims, a thin luminous rim and a soft corona follow its edge until it covers everything.
void main() {
    float p = progress();
    float a = aspect();
    float s = clamp(strength(), 0.0, 1.5);
    float e = smoothstep(0.0, 1.0, p);
    vec2 centre = vec2(mix(-0.25 * a, 0.5 * a, smoothstep(0.0, 0.6, p)), mix(0.62, 0.5, e));
    float radius = mix(0.2, 1.1 * max(a, 1.0), smoothstep(0.45, 1.0, p));
    vec2 q = vec2(uv.x * a, uv.y);
    float r = length(q - centre);
    float d = r - radius;
    float dim = smoothstep(0.0, 0.85, p) * 0.7 * s;
    vec3 c = desktop(uv) * (1.0 - dim);
    c = mix(c, c * vec3(0.75, 0.8, 1.0), dim);
    float angle = atan(q.y - centre.y, q.x - centre.x);
    float streamers = 0.6 + 0.4 * fbm(vec2(angle * 3.0, r * 2.0), 3);
    vec3 corona = vec3(0.85, 0.9, 1.0) * exp(-max(d, 0.0) / (0.05 + 0.05 * streamers)) * 0.45 * s;
    float rim = exp(-pow(d / 0.004, 2.0)) * 0.9 * s;
    // A bead of light on the rim just before the disc is centred.
    float bead = exp(-length(q - centre - radius * vec2(cos(0.8), -sin(0.8))) * 60.0) * sin(PI * ramp(0.4, 0.75, p)) * 2.0;
    c += corona * step(0.0, d) + vec3(1.0, 0.97, 0.9) * (rim + bead * s);
    c = mix(c, vec3(0.006, 0.006, 0.01), fill(d));
    color = vec4(c, 1.0);
}
