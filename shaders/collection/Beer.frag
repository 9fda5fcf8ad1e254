#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"
#include "Liquid.glsl"

// "Beer": amber beer fills the screen from the bottom; streams of bubbles rise through it and a
// thick head of foam rides on top.
void main() {
    float p = progress();
    float a = aspect();
    float t = motionTime();
    float s = clamp(strength(), 0.0, 1.5);
    Liquid beer = Liquid(vec3(1.0, 0.62, 0.16), vec3(0.55, 0.24, 0.02), 1.8, 0.004, 0.004);
    float rise = mix(-0.12, 0.93, smoothstep(0.0, 1.0, p));
    float level = rise + 0.004 * sin(uv.x * a * 9.0 + t);
    float height = 1.0 - uv.y;
    float depth = level - height;
    vec3 c = desktop(uv);
    vec2 q = vec2(uv.x * a, uv.y);
    if (depth > -0.15) {
        vec3 body = throughLiquid(beer, uv, depth, t, a) * 1.1;
        body = mix(body, beer.tint * 0.9, 0.5);
        // Streams of bubbles from points on the bottom.
        float column = floor(q.x * 28.0);
        float x = fract(q.x * 28.0) - 0.5;
        float bubbles = 0.0;
        if (hash11(column * 3.3) > 0.7) {
            float speed = 0.3 + 0.4 * hash11(column);
            float y = (height + t * speed * 0.15 + p * speed) * 26.0;
            float cell = fract(y) - 0.5;
            float r = 0.08 + 0.14 * hash11(floor(y) + column);
            float present = step(0.45, hash11(floor(y) * 1.7 + column));
            float bubble = length(vec2(x + 0.15 * sin(y * 0.7), cell));
            bubbles = present * smoothstep(r, r * 0.5, bubble) * (0.4 + 0.6 * smoothstep(r * 0.9, r * 0.4, bubble - r * 0.3));
        }
        body += vec3(1.0, 0.92, 0.7) * bubbles * 0.45 * s;
        body *= 0.85 + 0.15 * fbm(vec2(q.x * 2.0, height * 3.0 - t * 0.05), 3);
        c = mix(c, body, fill(-depth));
        // The head: creamy foam with bubbly lumps on its upper edge.
        vec2 id;
        vec3 foamCells = cells(q * 70.0, id);
        float lumps = 0.012 * fbm(vec2(q.x * 18.0, 0.0), 3);
        float foamTop = level + 0.075 + lumps;
        float foam = fill(height - foamTop) * step(level - 0.01, height);
        vec3 cream = vec3(0.98, 0.94, 0.84) * (0.82 + 0.18 * smoothstep(0.0, 0.5, foamCells.x)) * (0.9 + 0.1 * s);
        cream *= 1.0 - 0.2 * smoothstep(foamTop - 0.02, foamTop, height);
        c = mix(c, cream, foam * smoothstep(0.0, 0.05, p));
    }
    color = vec4(c, 1.0);
}
