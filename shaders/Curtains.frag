#version 450
#extension GL_GOOGLE_include_directive : require
#include "Common.glsl"
#include "FrameBytes.glsl"

// "Curtains": two velvet curtains drawn closed from the sides, under a pelmet that drops in.
// Premultiplied colour; alpha is coverage (and the soft shadow the curtains cast).
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

FRAGMENT_BYTES(0, FrameParameters, frame);
FRAGMENT_BYTES(4, EffectTiming, timing);
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 2, binding = 7) uniform sampler2D paper;

const vec3 velvet = vec3(0.50, 0.03, 0.07);
const vec3 gold = vec3(0.95, 0.72, 0.30);

// One curtain; s runs from its outer edge (0) to its leading edge (1), gather is 0 when fully open.
vec4 curtain(float s, float y, float gather, float aspect, float side) {
    // The same pleats fold deeper while the curtain is gathered.
    const float pleats = 7.0;
    float phase = s * pleats;
    float depth = mix(0.55, 1.0, gather);
    float slope = sin(2.0 * PI * phase) * depth;
    vec3 normal = normalize(vec3(slope * side, 0.0, 1.0));
    vec3 light = normalize(vec3(-0.35, 0.55, 1.0));
    float diffuse = 0.38 + 0.62 * max(dot(normal, light), 0.0);
    float fold = 0.55 + 0.45 * cos(2.0 * PI * phase);
    // Velvet brightens where the pile turns away from the eye.
    float sheen = pow(1.0 - abs(normal.z), 1.5) * 0.9;
    float pile = texture(paper, tile(vec2(s * 0.9, y * 3.0 / aspect))).r;
    vec3 c = velvet * diffuse * (0.45 + 0.75 * fold) + vec3(0.85, 0.25, 0.28) * sheen * 0.35;
    c *= 0.88 + 0.24 * pile;
    // Darker towards the floor and the top, a little lighter at the leading edge.
    c *= 0.75 + 0.25 * sin(PI * clamp(y, 0.0, 1.0)) + 0.12 * smoothstep(0.85, 1.0, s);
    return vec4(c, 1.0);
}

void main() {
    float p = clamp(frame.progress, 0.0, 1.0);
    float aspect = max(frame.aspect, 1e-3);
    vec4 result = vec4(0.0);
    if (p <= 0.0) {
        color = result;
        return;
    }
    float x = uv.x;
    float y = uv.y;
    float reach = 0.517 * smoothstep(0.0, 1.0, p);  // width of each curtain
    // The leading edge trails at the floor while the curtain moves.
    float lag = 0.03 * sin(PI * p) * y * y;
    float gather = 1.0 - clamp(reach / 0.5, 0.0, 1.0);
    float aa = fwidth(x) * 1.5;

    for (int i = 0; i < 2; ++i) {
        float side = i == 0 ? 1.0 : -1.0;
        float dist = i == 0 ? x : 1.0 - x;  // from the outer edge
        float edge = max(reach - lag, 0.0);
        // A curtain narrower than the soft edge covers in proportion, so it grows in from nothing.
        float cover = (1.0 - smoothstep(edge - aa, edge + aa, dist)) * clamp(edge / (2.0 * aa), 0.0, 1.0);
        // Soft shadow on the desktop just past the leading edge.
        float shadow = (1.0 - smoothstep(edge, edge + 0.06, dist)) * 0.55 * smoothstep(0.0, 0.1, p);
        if (cover > 0.0) {
            vec4 c = curtain(clamp(dist / max(edge, 1e-4), 0.0, 1.0), y, gather, aspect, side);
            result = vec4(c.rgb * cover, cover) + result * (1.0 - cover);
        }
        result.a += shadow * (1.0 - result.a);
    }

    // The pelmet drops in over the top with a gold fringe.
    float drop = 0.085 * smoothstep(0.0, 0.35, p);
    float fringe = drop + 0.012 * smoothstep(0.0, 0.35, p);
    float aay = fwidth(y) * 1.5;
    if (y < fringe + aay) {
        float band = (1.0 - smoothstep(drop - aay, drop + aay, y)) * clamp(drop / (2.0 * aay), 0.0, 1.0);
        float tassel = (1.0 - smoothstep(fringe - aay, fringe + aay, y)) * clamp(fringe / (2.0 * aay), 0.0, 1.0) *
                       (0.6 + 0.4 * sin(x * aspect * 260.0));
        float swag = 0.75 + 0.25 * cos(x * 2.0 * PI * 4.0);
        vec3 pelmet = velvet * 0.75 * swag * (0.8 + 0.4 * (1.0 - y / max(drop, 1e-3)));
        pelmet += gold * 0.8 * (1.0 - smoothstep(0.0, 0.006, abs(y - drop + 0.006)));
        vec4 top = vec4(pelmet, 1.0) * band + vec4(gold * 0.85, 1.0) * tassel * (1.0 - band);
        result = top + result * (1.0 - top.a);
    }
    color = result;
}
