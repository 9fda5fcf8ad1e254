#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"
#include "Ice.glsl"

// "Cold Day": silver frost feathers grow in from the frame along their spines, a frost mat fills in
// behind them, and the clear pane left in the middle mists over with the cold.
void main() {
    float p = progress();
    float a = aspect();
    float s = clamp(strength(), 0.0, 1.5);
    vec4 frost = textureLod(slot7, uv, log2(max(float(textureSize(slot7, 0).y) * pixelSize(), 1.0)));  // feather cover, when it grows there, glitter, frost mat
    vec2 q = vec2(uv.x * a, uv.y);
    vec4 grain = tiled(fracture, q, 1.7);

    // The pane chills first: a cold film that thickens towards the frame.
    float edge = min(min(uv.x, 1.0 - uv.x) * a, min(uv.y, 1.0 - uv.y));
    float film = smoothstep(0.0, 0.6, p) * (0.55 + 0.45 * smoothstep(0.5, 0.05, edge));
    vec3 pane = chill(softDesktop(uv, 0.0015 + 0.003 * film, a), film * min(s, 1.0));
    pane = mix(pane, vec3(0.7, 0.78, 0.88), film * 0.3 * min(s, 1.0));

    // The mat: fine frost between the feathers, creeping in from the frame.
    float mat = smoothstep(1.0 - p * 1.1, 1.2 - p * 1.1, frost.a);
    vec3 matted = mix(pane, frostWhite * (0.72 + 0.22 * grain.g), mat * 0.6 * clamp(s, 0.3, 1.0));

    // Feathers grow where their time has come, tips last.
    float grow = pow(p, 1.4);
    float feather = frost.r * smoothstep(frost.g - 0.01, frost.g + 0.03, grow);
    vec3 silver = mix(vec3(0.8, 0.86, 0.94), vec3(1.0), frost.b * 0.8 + grain.r * 0.2);
    silver += vec3(0.25) * frost.b * (0.5 + 0.5 * sin(motionTime() * 2.0 + uv.x * 40.0 + uv.y * 23.0));
    vec3 c = mix(matted, silver, clamp(feather * clamp(s, 0.4, 1.2), 0.0, 1.0));

    color = vec4(mix(desktop(uv), c, smoothstep(0.0, 0.04, p)), 1.0);
}
