#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"
#include "Ice.glsl"

// "Frozen Lake": clear ice spreads in from the shore over the desktop; it cracks into sheets, and
// one sheet after another frosts over from its cracks until the lake is white.
void main() {
    float p = progress();
    float a = aspect();
    float s = clamp(strength(), 0.0, 1.5);
    vec4 field = textureLod(slot7, uv, 0.0);  // crack, sheet number, arrival of the ice, frost creep
    vec2 q = vec2(uv.x * a, uv.y);
    vec4 grain = tiled(fracture, q, 1.3);

    // The clear ice's front: it reaches the shore first.
    float reach = p * 1.2;
    float ice = smoothstep(field.b, field.b + 0.1, reach);
    float age = clamp(reach - field.b, 0.0, 1.0);  // how long the ice has been here

    // Clear ice bends the desktop along its ripples and cools it.
    float here = tiled(fracture, q, 0.5).g;
    vec2 ripple = vec2(tiled(fracture, q + vec2(0.02, 0.0), 0.5).g - here, tiled(fracture, q + vec2(0.0, 0.02), 0.5).g - here);
    vec2 bent = uv + ripple * 0.05 * s * ice;
    vec3 behind = desktop(bent);
    vec3 clear = chill(behind, 0.7 * min(s, 1.0)) * vec3(0.82, 0.92, 0.95) + vec3(0.0, 0.05, 0.09);
    // A sheen across the new ice.
    clear += vec3(0.1, 0.14, 0.18) * pow(clamp(1.0 - abs(uv.y - 0.3 - 0.4 * uv.x), 0.0, 1.0), 6.0);

    // Air bubbles caught in the clear ice.
    float bubbles = tiled(fracture, q + 0.37, 0.7).b;
    clear = mix(clear, vec3(0.92, 0.97, 1.0), bubbles * 0.55 * smoothstep(0.0, 0.06, age));

    // Rime gathers along the advancing edge.
    float front = smoothstep(0.0, 0.025, age) * (1.0 - smoothstep(0.03, 0.1, age));
    clear = mix(clear, frostWhite, front * 0.7 * (0.6 + 0.4 * grain.g));

    // Cracks open in the ice a while after it arrives; hairlines run beside them.
    float cracking = smoothstep(0.12, 0.4, age);
    float crack = field.r * cracking + grain.r * 0.5 * smoothstep(0.25, 0.55, age);
    vec3 cracked = mix(clear, frostWhite, clamp(crack, 0.0, 1.0) * 0.8);

    // Each sheet frosts over at its own moment, the frost creeping in from its cracks.
    float sheetTime = 0.5 + 0.38 * field.g;
    float frost = smoothstep(sheetTime - 0.25, sheetTime, p + field.a * 0.22);
    frost = max(frost, smoothstep(0.86, 1.0, p));
    vec3 frosted = mix(textureLod(auxiliary, uv, 0.0).rgb * iceTint, frostWhite, 0.62 + 0.18 * grain.g);
    frosted = mix(frosted, vec3(1.0), grain.b * 0.15 + field.r * 0.35);
    // Each sheet lies at its own tilt: a tone of its own.
    frosted *= (0.88 + 0.14 * field.g) * (0.92 + 0.08 * fbm(q * 14.0, 3));
    vec3 sheet = mix(cracked, frosted, frost * clamp(s, 0.3, 1.0));

    color = vec4(mix(desktop(uv), sheet, ice), 1.0);
}
