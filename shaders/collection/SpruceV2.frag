#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"
#include "Weather.glsl"

// "Spruce V2": snow-dusted sprigs (the plate at 4 and 5) tumble down through falling snow and heap
// up against the glass. Gusts (the motion map at 8: red and green the push, blue the mist at the
// glass's edges) stir them as they go; mist gathers round the edges and frosts the desktop behind,
// and the sprigs throw a soft shadow.
void main() {
    float p = progress();
    float s = clamp(strength(), 0.0, 2.0);
    float a = aspect();
    float t = motionTime();
    vec4 motion = texture(slot8, uv);
    vec2 push = (motion.rg - 0.5) * vec2(1.0, 0.6);

    // The sprigs, stirred by the gusts.
    vec2 sway = push * 0.006 * s * sin(t * 1.3 + motion.r * 6.0) * (1.0 - 0.6 * smoothstep(0.6, 1.0, p));
    vec4 sprigs = plate(uv + sway);
    // Moonlight on the upper needles.
    sprigs.rgb += vec3(0.05, 0.08, 0.12) * sprigs.a * (1.0 - uv.y);

    // Mist on the glass, spreading in from the edges; the desktop behind it frosts over.
    float mist = clamp(motion.b * 1.3 - 1.0 + 1.6 * smoothstep(0.0, 1.0, p), 0.0, 1.0) * smoothstep(0.0, 0.3, p) * min(s, 1.0);
    vec3 back = desktop(uv);
    vec3 frosted = vec3(0.0);
    for (int i = 0; i < 6; ++i) {
        float angle = float(i) * 1.047 + 0.4;
        frosted += desktop(uv + vec2(cos(angle), sin(angle)) * 0.012 / vec2(a, 1.0));
    }
    frosted = frosted / 6.0 * 0.75 + vec3(0.22, 0.25, 0.28);
    back = mix(back, frosted, mist * 0.85);

    // A soft shadow under the sprigs.
    vec2 offset = vec2(0.014, 0.026);
    float shadow = 0.5 * (plate(uv - offset).a + plate(uv - offset * 1.6).a);
    back *= 1.0 - 0.4 * shadow * min(s, 1.0);
    back *= 1.0 - 0.25 * smoothstep(0.2, 1.0, p);
    vec3 c = over(sprigs, back);

    // Snow falling in front, thicker as the heap grows, each flake swept by the gust.
    vec2 q = vec2(uv.x * a, uv.y);
    float snow = 0.0;
    for (int layer = 0; layer < 2; ++layer) {
        float scale = 18.0 + 14.0 * float(layer);
        vec2 at = q * scale + vec2(push.x * 2.0 - t * 0.3, -t * (1.6 + float(layer)) - p * 9.0);
        vec2 id;
        vec3 cell = cells(at, id);
        snow += smoothstep(0.14, 0.05, cell.x) * step(0.86 + 0.05 * float(layer), hash12(id + float(layer) * 7.0));
    }
    c = mix(c, vec3(0.96, 0.98, 1.0), clamp(snow, 0.0, 1.0) * smoothstep(0.0, 0.15, p) * (0.5 + 0.25 * s));

    // Beads of melt in the mist catch the light.
    float bead = smoothstep(0.9, 1.0, motion.b) * mist;
    c += vec3(0.8, 0.9, 1.0) * bead * 0.25;
    color = vec4(c, 1.0);
}
