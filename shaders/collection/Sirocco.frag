#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"
#include "Weather.glsl"

// "Sandstorm Studio": a towering front of copper dust rolls in from the lower right, its billows lit
// by a low sun from the upper left; streamers of dust run ahead of it over a warming desktop, and
// the dune it carries drifts up along the bottom. The same grain map at 6 and dune bed at 7 as the
// plain sandstorm.
void main() {
    float p = progress();
    float s = clamp(strength(), 0.0, 2.0);
    float a = aspect();
    float t = motionTime();
    float e = smoothstep(0.0, 1.0, p);
    vec2 q = vec2(uv.x * a, uv.y);

    // Distance from the lower right corner, where the front starts.
    vec2 fromCorner = vec2((1.0 - uv.x) * a * 0.8, 1.0 - uv.y);
    float d = length(fromCorner);
    vec2 outward = fromCorner / max(d, 1e-3);
    // Billows roll forward: their noise is carried outward from the corner.
    float roll = t * 0.25 + p * 1.5;
    vec2 billowAt = fromCorner * 2.6 - outward * roll;
    float billow = fbm(billowAt, 5);
    float front = mix(-0.15, 1.95, e);
    float inside = front - d + 0.32 * (billow - 0.5);  // > 0 within the dust

    // Ahead of the front: heat and fine dust over the desktop.
    float near = exp(-max(-inside, 0.0) * 3.0) * smoothstep(0.0, 0.15, p);
    vec2 shimmer = vec2(0.0, fbm(q * 12.0 + vec2(0.0, t * 2.0), 3) - 0.5) * 0.01 * near * s;
    vec3 c = desktop(uv + shimmer);
    c = mix(c, grade(c, vec3(1.15, 0.82, 0.55), 0.6), clamp(near * 0.9 * min(s, 1.0) + 0.3 * e, 0.0, 1.0));

    // Streamers of copper dust running ahead of the front, drawn out along the wind.
    vec2 wind = vec2(0.9, 0.45) * t * 0.3;
    vec4 streak = texture(slot6, vec2(q.x * 0.35, q.y * 0.8) + wind);
    float streamers = smoothstep(0.3, 1.0, streak.g) * near * (0.5 + 0.5 * s) * smoothstep(0.0, 0.2, p);
    c = mix(c, vec3(0.78, 0.45, 0.24), clamp(streamers * 0.7, 0.0, 1.0));

    // The dust itself: lit copper at the billow tops, deep rust in their hollows.
    float depthIn = clamp(inside / 0.35, 0.0, 1.0);
    float body = fbm(billowAt * 2.1 + 7.0, 4);
    float rim = exp(-abs(inside) / 0.05);
    vec2 sun = normalize(vec2(-1.0, -0.8));
    float facing = clamp(0.5 + 0.9 * dot(-outward * vec2(1.0, -1.0), sun) + 0.8 * (billow - 0.5), 0.0, 1.0);
    vec3 lit = vec3(1.0, 0.66, 0.36), shade = vec3(0.36, 0.17, 0.09);
    // Big lumps of billow in the body, each lit on its upper left.
    float lumps = fbm(billowAt * 0.7 + vec2(3.0, -roll * 0.3), 4);
    float lumpLight = lumps - fbm(billowAt * 0.7 + vec2(3.08, -roll * 0.3 + 0.06), 4);
    vec3 dust = mix(shade, lit, clamp(0.15 + 0.5 * facing * (1.0 - 0.5 * depthIn) + 0.5 * (body - 0.35) + 4.0 * lumpLight, 0.0, 1.0));
    dust += vec3(1.0, 0.78, 0.5) * rim * facing * 0.5;
    dust *= 0.85 + 0.3 * texture(slot6, q * 1.3 + wind * 1.5).r;
    float cover = smoothstep(0.0, 0.06, inside) * (0.82 + 0.18 * depthIn);
    cover = max(cover, smoothstep(0.85, 1.0, p));
    c = mix(c, dust, cover);

    // The dune drifting up along the bottom, inside the storm.
    float top = 1.08 - 0.55 * smoothstep(0.3, 1.0, p);
    vec2 bedAt = vec2(uv.x * 0.7 + 0.2 - 0.05 * p, (uv.y - top) / 0.9);
    vec4 bed = bedAt.y > 0.0 ? texture(slot7, bedAt) : vec4(0.0);
    vec3 dune = bed.rgb * vec3(1.05, 0.8, 0.62) * (0.55 + 0.45 * (1.0 - depthIn * 0.6));
    c = mix(c, dune, bed.a * smoothstep(0.0, 0.1, inside));

    // Grains glinting in the sun near the front.
    float glint = texture(slot6, q * 1.7 + wind * 2.0).b * rim * smoothstep(0.0, 0.2, p);
    c += vec3(1.0, 0.85, 0.6) * glint * 0.5;
    color = vec4(c, 1.0);
}
