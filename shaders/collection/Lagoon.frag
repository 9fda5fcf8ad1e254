#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"
#include "Liquid.glsl"

// "Flood V2": clear lagoon water rises over the desktop. Seen from below, the rolling surface
// mirrors the water, shafts of sunlight slant down through it and caustics dance on the glass.
void main() {
    float p = progress();
    float a = aspect();
    float t = motionTime();
    float s = clamp(strength(), 0.0, 1.5);
    Liquid lagoon = Liquid(vec3(0.78, 1.0, 0.96), vec3(0.0, 0.34, 0.42), 1.1, 0.05, 0.006 * s);
    float level = liquidLevel(uv.x, p, lagoon.waves, t, a);
    // A second, slower swell rolls along the surface.
    level += 0.02 * sin(uv.x * a * 3.0 - t * 0.9) * sin(PI * p);
    float height = 1.0 - uv.y;
    float depth = level - height;
    vec3 c = desktop(uv);
    if (depth > -0.06) {
        vec3 under = throughLiquid(lagoon, uv, depth, t, a);
        vec2 q = vec2(uv.x * a, uv.y);
        // Sun shafts slanting down from the surface.
        float shaft = fbm(vec2((q.x + q.y * 0.35) * 5.0 + t * 0.15, 0.5), 3);
        float rays = smoothstep(0.4, 0.75, shaft) * exp(-depth * 1.2) * 0.8;
        under += vec3(0.85, 1.0, 0.9) * rays * s;
        under += vec3(0.75, 1.0, 0.95) * caustics(q * 9.0, t * 1.3) * 0.5 * s * exp(-depth * 1.1);
        // Just under the surface the water mirrors itself.
        float mirror = exp(-depth * 22.0) * step(0.0, depth);
        float streaks = fbm(vec2(uv.x * a * 5.0 + t * 0.2, depth * 90.0 - t * 0.7), 4);
        vec3 band = vec3(0.25, 0.75, 0.75) + vec3(0.7, 0.3, 0.2) * smoothstep(0.45, 0.75, streaks);
        under = mix(under, band, mirror * 0.7);
        float wet = fill(-depth);
        float sparkle = pow(valueNoise(vec2(uv.x * a * 120.0, t * 4.0)), 8.0) * exp(-pow(depth / 0.01, 2.0));
        c = mix(c, under, wet);
        c += vec3(1.0) * (exp(-pow(depth / 0.006, 2.0)) * 0.7 + sparkle * 3.0);
        // The desktop above the water catches the light the surface reflects.
        c += vec3(0.2, 0.35, 0.35) * exp(-max(-depth, 0.0) * 25.0) * (1.0 - wet) * 0.4 * s;
    }
    color = vec4(c, 1.0);
}
