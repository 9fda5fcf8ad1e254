#version 450
#extension GL_GOOGLE_include_directive : require
// "Zipper V2": two folds of dark oxblood twill drawn together by a brass zip. The cloth's weave
// comes from the grain map, its broad shading from the light map, the slider's face and the
// stitches from the paint; the teeth are the mesh's 72 rows, lit by the surface's own slope.
#include "FrameBytes.glsl"
#include "MeshBytes.glsl"

layout(location = 0) in vec2 uv;
layout(location = 1) in vec3 world;
layout(location = 0) out vec4 color;

FRAGMENT_BYTES(0, FrameParameters, frame);
FRAGMENT_BYTES(2, MeshTint, tint);
layout(set = 2, binding = 6) uniform sampler2D light;
layout(set = 2, binding = 7) uniform sampler2D paint;
layout(set = 2, binding = 8) uniform sampler2D grain;

const float rows = 72.0;
const float top = 1.05;
const float teethHalf = 0.055;

float luminance(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

void main() {
    float s = clamp(frame.strength, 0.0, 2.0);
    // The closed-pose place this point of the mesh belongs to.
    vec2 at = vec2(uv.x * 3.2 - 1.6, 1.0 - 2.0 * uv.y);
    vec3 n = normalize(cross(dFdx(world), dFdy(world)));
    if (n.z < 0.0) n = -n;
    vec3 toEye = normalize(vec3(0.0, 0.0, 4.0) - world);
    vec3 key = normalize(vec3(-0.55, 0.6, 1.0));
    float diffuse = max(dot(n, key), 0.0);
    vec3 halfway = normalize(key + toEye);

    vec3 c;
    float h = 2.1 / rows;
    float rowAt = (top - at.y) / h;
    float row = floor(rowAt), within = fract(rowAt);
    bool slider = abs(at.x) < 0.09 && at.y < -0.86 && uv.y > 0.9;
    if (slider) {
        // Polished brass; the paint carries the slider's bevel.
        // Polished brass: a bright band down its face, its edges rounded off into shade.
        vec3 brass = vec3(0.72, 0.52, 0.22) * (0.5 + 0.5 * luminance(texture(paint, uv).rgb));
        float spec = pow(max(dot(n, halfway), 0.0), 40.0);
        float band = exp(-pow((at.x + 0.03) / 0.018, 2.0)) + 0.4 * exp(-pow((at.x - 0.04) / 0.01, 2.0));
        float rounded = 1.0 - 0.6 * smoothstep(0.05, 0.09, abs(at.x));
        c = brass * (0.3 + 0.6 * diffuse) * rounded + vec3(1.0, 0.88, 0.6) * (0.5 * band + 0.5 * spec) * s;
    } else if (abs(at.x) < teethHalf + 0.004 && row >= 0.0 && row < rows) {
        // A brass tooth: a rounded head over the other side, a dark gap between rows.
        float side = mod(row, 2.0) < 0.5 ? -1.0 : 1.0;
        float across = clamp((at.x * -side + teethHalf) / (2.0 * teethHalf), 0.0, 1.0);
        float half_ = 0.4 - 0.12 * smoothstep(0.6, 1.0, across);
        float body = smoothstep(0.0, 0.06, half_ - abs(within - 0.5));
        float crown = exp(-pow((within - 0.38) / 0.16, 2.0));
        float spec = pow(max(dot(n, halfway), 0.0), 24.0);
        vec3 brass = vec3(0.62, 0.44, 0.18) * (0.3 + 0.5 * diffuse) * (0.8 + 0.4 * crown) + vec3(1.0, 0.85, 0.55) * (0.2 * crown + 0.3 * spec) * s;
        c = mix(vec3(0.015, 0.012, 0.01), brass, body);
    } else {
        // Twill, tiled finely, the weave's height lighting each thread.
        vec2 weaveAt = vec2(uv.x * 1.6, uv.y) * 28.0;
        vec3 g = texture(grain, weaveAt).rgb;
        vec3 cloth = tint.color.rgb * vec3(0.36, 0.07, 0.1) * (0.72 + 0.5 * g.r) * (0.9 + 0.2 * g.g);
        // The broad light of the light map, without its leather pebbles.
        float broad = 2.0 * textureLod(light, uv, 4.0).r;
        // The tape the teeth are set in, a shade darker, and its gold stitches from the paint.
        float ax = abs(at.x);
        cloth *= ax < 0.14 ? 0.7 : 1.0;
        cloth *= 1.0 - 0.4 * exp(-pow((ax - 0.14) / 0.01, 2.0));
        float stitch = smoothstep(0.78, 0.88, luminance(texture(paint, uv).rgb)) * step(0.15, ax) * step(ax, 0.21);
        cloth = mix(cloth, vec3(0.8, 0.6, 0.28), stitch);
        // The cloth puckers into soft folds along the zip, where the teeth gather it.
        float pucker = sin(at.y * 46.0 + 3.0 * sin(at.y * 7.0 + at.x * 2.0)) * exp(-max(ax - 0.14, 0.0) * 3.5);
        cloth *= 1.0 + 0.22 * pucker * min(s, 1.5);
        // Cloth is lit softly, with a sheen at grazing angles where it folds.
        float sheen = pow(1.0 - max(dot(n, toEye), 0.0), 3.0);
        c = cloth * broad * mix(1.0, 0.3 + 1.1 * diffuse, min(s, 1.0)) + vec3(0.3, 0.32, 0.42) * sheen * 0.6 * s;
    }
    color = vec4(c, 1.0);
}
