#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"

// "Burn": a ragged white-hot edge rises from the bottom and burns the desktop away; ahead of it the
// desktop browns and shimmers, behind it only ash and dying embers remain.
void main() {
    float p = progress();
    float a = aspect();
    vec2 q = vec2(uv.x * a, uv.y);
    // Where the fire arrives first: the bottom edge, with tongues from the noise.
    float along = length(vec2((uv.x - 0.5) * a * 0.45, 1.15 - uv.y)) / 1.25;
    float field = mix(along, fbm(q * 3.2 + 4.0, 5), 0.42) + 0.06 * fbm(q * 14.0, 3);
    float front = mix(0.05, 0.96, p);
    float d = field - front;  // < 0 burnt

    // Heat shimmer just ahead of the edge.
    float heat = exp(-max(d, 0.0) * 18.0) * step(0.0, d);
    vec2 wobble = vec2(fbm(q * 9.0 + vec2(0.0, timing.materialPhase * 3.0), 3) - 0.5, 0.0) * 0.012 * heat;
    vec3 c = desktop(uv + wobble);

    // Scorch: the paper browns and darkens on its way to the edge.
    float scorch = 1.0 - smoothstep(0.0, 0.16, d);
    c = mix(c, c * vec3(0.55, 0.36, 0.18) + vec3(0.10, 0.05, 0.0), scorch * 0.85);
    c *= 1.0 - 0.8 * (1.0 - smoothstep(0.0, 0.035, d));

    // Ash behind the edge, with embers that cool away from it.
    vec2 id;
    vec3 cell = cells(q * 28.0, id);
    float spark = step(0.82, hash12(id)) * smoothstep(0.16, 0.0, cell.x);
    float cooling = exp(min(d, 0.0) * 9.0);
    vec3 ash = vec3(0.035, 0.03, 0.028) * (0.6 + 0.8 * fbm(q * 20.0, 3));
    ash += vec3(1.0, 0.36, 0.06) * spark * cooling * 1.4;
    float burnt = fill(d);
    c = mix(c, ash, burnt);

    // The edge itself: white at the core, through yellow to deep orange.
    float s = clamp(strength(), 0.0, 2.0);
    float core = exp(-pow(d / 0.008, 2.0));
    float rim = exp(-pow((d + 0.01) / 0.03, 2.0));
    c += (vec3(1.0, 0.95, 0.8) * core * 1.6 + vec3(1.0, 0.45, 0.08) * rim * 1.2) * s;
    color = vec4(c, 1.0);
}
