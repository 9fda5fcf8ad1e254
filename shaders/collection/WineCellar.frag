#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"
#include "Liquid.glsl"

// "Wine V2": the screen becomes a glass of wine. The deep red tide sways from side to side, a thin
// bright ruby rim rides on it, legs of wine run down the glass above it and the curved glass holds
// two tall highlights.
void main() {
    float p = progress();
    float a = aspect();
    float t = motionTime();
    float s = clamp(strength(), 0.0, 1.5);
    Liquid wine = Liquid(vec3(0.58, 0.06, 0.12), vec3(0.12, 0.0, 0.025), 4.0, 0.008, 0.01);
    // The tide sways: its surface tilts one way and the other.
    float sway = sin(t * 0.9 + p * 5.0) * 0.16 * sin(PI * p);
    float level = liquidLevel(uv.x, p, wine.waves, t * 0.5, a) + sway * (uv.x - 0.5) * a;
    float height = 1.0 - uv.y;
    float depth = level - height;
    vec3 c = desktop(uv);
    // The glass: it darkens and warms the desktop a little as the wine arrives.
    c = mix(c, c * vec3(0.85, 0.8, 0.82), smoothstep(0.0, 0.3, p) * 0.5);
    // Legs: thin streaks of wine left on the glass above the surface.
    float legColumn = floor(uv.x * a * 22.0);
    float legX = fract(uv.x * a * 22.0) - 0.5;
    float legLength = 0.08 + 0.3 * hash11(legColumn * 5.1);
    float leg = step(0.45, hash11(legColumn)) * exp(-pow(legX / 0.07, 2.0)) * step(0.0, -depth) *
                exp(-max(-depth, 0.0) / legLength) * smoothstep(0.15, 0.5, p);
    c = mix(c, vec3(0.5, 0.04, 0.1), leg * 0.8);
    if (depth > -0.05) {
        vec3 body = throughLiquid(wine, uv, depth, t, a);
        body += vec3(0.35, 0.02, 0.06) * exp(-depth * 10.0) * 0.6;  // light through the shallow rim
        float wet = fill(-depth);
        c = mix(c, body, wet);
        // The ruby rim: a thin band lit from behind, and its bright edge.
        float rim = exp(-pow((depth - 0.008) / 0.007, 2.0));
        // The light of the room reflected on the surface just below the rim.
        float reflection = exp(-pow((depth - 0.03) / 0.012, 2.0)) * smoothstep(0.3, 0.7, fbm(vec2(uv.x * a * 4.0 + t * 0.3, 0.0), 3));
        c += vec3(0.7, 0.3, 0.35) * reflection * 0.5 * s;
        c += vec3(0.9, 0.12, 0.2) * rim * 0.8 * s + vec3(1.0, 0.8, 0.85) * exp(-pow(depth / 0.0025, 2.0)) * 0.7 * s;
    }
    // Tall highlights of the curved glass.
    float glass = exp(-pow((uv.x - 0.16) * a / 0.025, 2.0)) * 0.22 + exp(-pow((uv.x - 0.86) * a / 0.012, 2.0)) * 0.15;
    c += vec3(1.0, 0.96, 0.96) * glass * smoothstep(0.0, 0.3, p) * (0.6 + 0.4 * uv.y) * s;
    color = vec4(c, 1.0);
}
