#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"
#include "Liquid.glsl"

// "Wine": deep garnet wine rises over the desktop in slow ripples; its glossy surface catches a
// line of light and a purple tinge gathers at the rim.
void main() {
    float p = progress();
    float a = aspect();
    float t = motionTime();
    float s = clamp(strength(), 0.0, 1.5);
    Liquid wine = Liquid(vec3(0.62, 0.08, 0.14), vec3(0.16, 0.0, 0.03), 5.0 * s, 0.018, 0.006 * s);
    float level = liquidLevel(uv.x, p, wine.waves, t * 0.6, a);
    float height = 1.0 - uv.y;
    float depth = level - height;
    vec3 c = desktop(uv);
    if (depth > -0.05) {
        vec3 body = throughLiquid(wine, uv, depth, t, a);
        // Ripples running across the surface and fading with depth.
        float ripple = sin((uv.x * a * 14.0 - depth * 60.0) + t * 2.0) * exp(-depth * 18.0);
        body += vec3(0.5, 0.1, 0.15) * max(ripple, 0.0) * 0.25 * s;
        float rim = exp(-pow((depth - 0.008) / 0.008, 2.0));
        body = mix(body, vec3(0.55, 0.12, 0.32), rim * 0.7);
        c = mix(c, body, fill(-depth));
        c += vec3(1.0, 0.75, 0.8) * exp(-pow(depth / 0.003, 2.0)) * 0.6 * s;
    }
    color = vec4(c, 1.0);
}
