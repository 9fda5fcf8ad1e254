#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"
#include "Ice.glsl"
#include "Snow.glsl"

// "Snowfall": snow falls past the glass and lands on it, gathering in soft patches on the sill and
// in the corners first until the window is snowed over.
void main() {
    float p = progress();
    float a = aspect();
    float s = clamp(strength(), 0.0, 1.5);
    float t = motionTime();
    float lod = fieldLod(slot7);
    vec4 field = textureLod(slot7, uv, lod);  // settling order, relief, glints, ripples
    vec2 q = vec2(uv.x * a, uv.y);

    // The glass fogs a little where snow is about to settle.
    float settleAt = p * 1.14 - 0.1;
    float near = smoothstep(field.r - 0.25, field.r, settleAt);
    vec3 c = chill(desktop(uv), 0.35 * near * min(s, 1.0));

    // Falling snow, thicker as it goes on.
    float fall = smoothstep(0.0, 0.25, p) * min(s, 1.0);
    float snow = flakes(q, t, 0.09, 0.012, vec2(0.02, -0.16), 1.0) * 0.9 +
                 flakes(q, t, 0.05, 0.007, vec2(0.01, -0.1), 7.0) * 0.7 +
                 flakes(q, t, 0.03, 0.004, vec2(0.0, -0.06), 13.0) * 0.5;
    c = mix(c, snowWhite, clamp(snow * fall, 0.0, 1.0));

    // Settled patches with soft, melting edges.
    float settled = smoothstep(field.r - 0.06, field.r + 0.06, settleAt);
    vec3 drift = settledSnow(slot7, uv, field.g, lod);
    drift += vec3(0.25) * field.b * (0.6 + 0.4 * sin(t * 3.0 + field.g * 30.0));
    float cover = settled * mix(0.75, 1.0, smoothstep(0.2, 0.7, p)) * clamp(s, 0.4, 1.0);
    c = mix(c, drift, clamp(cover, 0.0, 1.0));

    color = vec4(mix(desktop(uv), c, smoothstep(0.0, 0.03, p)), 1.0);
}
