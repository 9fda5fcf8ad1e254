#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"
#include "Liquid.glsl"

// "Wine": a stream of deep garnet wine pours in from the top; the tide it fills rises over the
// desktop in rings of ripples spreading from the pour, its glossy surface catching a line of light.
void main() {
    float p = progress();
    float a = aspect();
    float t = motionTime();
    float s = clamp(strength(), 0.0, 1.5);
    Liquid wine = Liquid(vec3(0.62, 0.08, 0.14), vec3(0.16, 0.0, 0.03), 5.0 * s, 0.018, 0.006 * s);
    float level = liquidLevel(uv.x, p, wine.waves, t * 0.6, a);
    // Rings spread along the surface from where the pour lands.
    float fromPour = abs(uv.x - 0.5) * a;
    level += 0.012 * sin(fromPour * 45.0 - t * 4.0 - p * 30.0) * exp(-fromPour * 2.5) * sin(PI * p);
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
    // The pour: a wavering stream from the top edge down to the surface, thinning as it ends.
    float stream = 0.012 * (1.0 - smoothstep(0.75, 0.95, p)) * smoothstep(0.0, 0.05, p) * (0.8 + 0.2 * sin(uv.y * 40.0 - t * 8.0));
    float pourX = (uv.x - 0.5 - 0.006 * sin(uv.y * 9.0 + t * 2.0)) * a;
    float pour = fill(abs(pourX) - stream) * step(depth, 0.0);
    vec3 wineLit = mix(vec3(0.45, 0.02, 0.07), vec3(0.85, 0.3, 0.35), exp(-pow(pourX / max(stream, 1e-4) - 0.4, 2.0) * 3.0));
    c = mix(c, wineLit, pour * min(s, 1.0) + pour * 0.5 * max(1.0 - s, 0.0));
    color = vec4(c, 1.0);
}
