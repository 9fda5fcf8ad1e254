#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"

// "Atlas": the desktop turns into a pen-and-ink drawing on old, stained paper, with hatching in its
// dark parts; then the ink fades until only the paper is left.
void main() {
    float p = progress();
    float a = aspect();
    float s = clamp(strength(), 0.0, 1.5);
    vec2 q = vec2(uv.x * a, uv.y);
    float px = pixelSize();
    // Outlines from the desktop's brightness edges.
    float l = luminance(desktop(uv));
    float lx = luminance(desktop(uv + vec2(px / a, 0.0))) - luminance(desktop(uv - vec2(px / a, 0.0)));
    float ly = luminance(desktop(uv + vec2(0.0, px))) - luminance(desktop(uv - vec2(0.0, px)));
    float outline = smoothstep(0.06, 0.25, length(vec2(lx, ly)));
    // Hatching in the dark parts, crossed in the darkest.
    float hatch = step(fract((q.x + q.y) / (px * 4.0)), 0.35) * smoothstep(0.55, 0.3, l);
    hatch = max(hatch, step(fract((q.x - q.y) / (px * 4.0)), 0.35) * smoothstep(0.25, 0.1, l));
    float ink = max(outline, hatch * 0.7);

    // Old paper: warm, stained and darker at its edges.
    float stain = fbm(q * 3.0, 5);
    vec3 paper = mix(vec3(0.93, 0.86, 0.7), vec3(0.78, 0.64, 0.44), smoothstep(0.4, 0.85, stain));
    paper *= 0.92 + 0.08 * valueNoise(q * 400.0);
    paper *= 1.0 - 0.35 * smoothstep(0.35, 0.75, length(uv - 0.5));
    vec3 sepia = vec3(0.22, 0.14, 0.08);

    // First the drawing spreads in, then it fades.
    float becomes = smoothstep(stain * 0.3, stain * 0.3 + 0.3, p * 1.1);
    float fades = smoothstep(0.55 + stain * 0.2, 1.0, p);
    vec3 drawing = mix(paper, sepia, ink * (1.0 - fades) * min(s, 1.0) * 0.9 + ink * (1.0 - fades) * 0.1);
    color = vec4(mix(desktop(uv), drawing, becomes), 1.0);
}
