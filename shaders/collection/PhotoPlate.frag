#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"
#include "Weather.glsl"

// "Spruce": sprigs of spruce (the plate at 4 and 5) tumble down and heap up against the glass in
// front of the desktop, which they shade; the glass catches a cool sheen. A glow sequence, when the
// style has one (6 and 7), is light added over the plate.
void main() {
    float p = progress();
    float s = clamp(strength(), 0.0, 2.0);
    vec4 sprigs = plate(uv);

    // Their shadow falls on the desktop a little below and to the right.
    vec2 offset = vec2(0.012, 0.022) * (0.6 + 0.4 * s);
    float shadow = plate(uv - offset).a;
    vec3 back = desktop(uv) * (1.0 - 0.45 * shadow * min(s, 1.0));
    // The room dims as the glass fills.
    back *= 1.0 - 0.3 * smoothstep(0.2, 1.0, p) * min(s, 1.0);
    vec3 c = over(sprigs, back);

    // A cool sheen on the glass, moving across as the lid closes.
    float band = exp(-pow((uv.x + uv.y * 0.6 - 0.2 - 1.1 * p) / 0.12, 2.0));
    c += vec3(0.75, 0.88, 1.0) * band * 0.12 * smoothstep(0.0, 0.1, p) * s;

    if (glowBlock.present > 0.5) c += glowPlate(uv).rgb * (0.6 + 0.4 * min(s, 1.0));
    color = vec4(c, 1.0);
}
