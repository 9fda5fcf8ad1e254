#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"

// "Hyperspace": the middle of the desktop falls away into the distance while its light and the
// stars around it stretch into streaks that race out to the edges.
void main() {
    float p = progress();
    float a = aspect();
    float s = clamp(strength(), 0.0, 1.5);
    vec2 c = centred(uv, a);
    float r = length(c);
    float angle = atan(c.y, c.x);
    float jump = smoothstep(0.0, 1.0, p);

    // The desktop shrinks towards the centre, seen through its own radial smear.
    float scale = mix(1.0, 0.04, smoothstep(0.05, 0.95, p));
    vec2 from = c / scale;
    vec2 at = vec2(from.x / a + 0.5, from.y + 0.5);
    float inside = fill(sdBox(vec2((at.x - 0.5) * a, at.y - 0.5), vec2(0.5 * a, 0.5)) * scale);
    vec3 picture = mix(desktop(at), texture(auxiliary, at).rgb, 0.6 * jump);
    vec3 space = mix(vec3(0.0, 0.01, 0.04), vec3(0.02, 0.04, 0.12), exp(-r * 2.0));
    // Light leaving the desktop: the radial smear pulled out from the shrinking picture.
    vec2 rim = c / max(r, 1e-3) * min(r, 0.5 * scale * length(vec2(a, 1.0)));
    vec3 trail = texture(auxiliary, vec2(rim.x / a, rim.y) + 0.5).rgb * exp(-max(r - 0.5 * scale, 0.0) * 3.0) * jump;
    vec3 col = mix(space + trail * 0.8 * s, picture, inside);

    // Star streaks: each narrow sector holds one star that flies outwards and stretches.
    float sectors = 360.0;
    float k = floor((angle / TAU + 0.5) * sectors);
    for (int layer = 0; layer < 2; ++layer) {
        float fl = float(layer);
        float seed = hash11(k * 1.31 + fl * 17.0);
        float head = fract(seed + jump * (1.2 + fl * 0.5)) * 1.1 * length(vec2(a, 1.0)) * 0.5;
        float len = (0.02 + 0.5 * jump * jump) * (0.5 + seed);
        float along = smoothstep(head - len, head, r) * (1.0 - smoothstep(head, head + 0.01, r));
        float sector = fract((angle / TAU + 0.5) * sectors) - 0.5;
        float across = exp(-pow(sector / (0.08 + 0.1 * fl), 2.0));
        float bright = step(0.35, hash11(k * 7.7 + fl)) * smoothstep(0.0, 0.2, p);
        col += vec3(0.75, 0.85, 1.0) * along * across * bright * (0.6 + 0.8 * jump) * s;
    }
    // The flash of the jump fills the last moments.
    col += vec3(0.6, 0.75, 1.0) * (exp(-r * 3.0) * 0.8 + 0.25) * smoothstep(0.75, 1.0, p) * s;
    color = vec4(col, 1.0);
}
