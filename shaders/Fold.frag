#version 450
#extension GL_GOOGLE_include_directive : require
#include "Common.glsl"
#include "FrameBytes.glsl"

// The generic fold: one branch per style mode index.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

FRAGMENT_BYTES(0, FoldParameters, frame);
FRAGMENT_BYTES(4, EffectTiming, timing);
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 2, binding = 1) uniform sampler2D level1;
layout(set = 2, binding = 2) uniform sampler2D level2;
layout(set = 2, binding = 3) uniform sampler2D level3;
layout(set = 2, binding = 4) uniform sampler2D level4;

const int modeDuo = 3;

// "Duo": the desktop softens into a two-tone glow of itself while a lid of shade closes from the
// top and bottom edges, leaving a warm glowing seam that fades out.
vec3 duo(vec2 uv, float p, float strength, float aspect) {
    vec3 desktop = texture(source, uv).rgb;
    vec3 soft = mix(desktop, texture(level1, uv).rgb, smoothstep(0.0, 0.5, p));
    vec3 glow = 0.45 * texture(level2, uv).rgb + 0.35 * texture(level3, uv).rgb + 0.2 * texture(level4, uv).rgb;

    float tone = smoothstep(0.0, 1.0, luminance(glow) * 1.15);
    vec3 duotone = mix(vec3(0.10, 0.07, 0.30), vec3(1.00, 0.70, 0.42), tone);
    float toneMix = smoothstep(0.05, 0.7, p) * 0.85 * strength;
    vec3 lit = mix(soft, duotone * (0.55 + 0.6 * luminance(soft)), toneMix);
    lit += glow * vec3(1.0, 0.78, 0.55) * 0.45 * sin(PI * min(p * 1.4, 1.0)) * strength;

    // The shade closes like the lid: the open band shrinks to the middle line. Its soft edge starts
    // beyond the screen's edges, so the shade grows in from nothing.
    const float edge = 0.22;
    float open = (1.0 + edge) * (1.0 - p);
    float dy = abs(uv.y - 0.5) * 2.0;
    float band = 1.0 - smoothstep(max(open - edge, 0.0), open, dy);
    float seam = exp(-pow(dy / max(open * 0.9 + 0.015, 0.015), 2.0)) * smoothstep(0.55, 0.9, p) * (1.0 - smoothstep(0.9, 1.0, p));
    float fade = 1.0 - smoothstep(0.75, 1.0, p);

    vec3 result = lit * band * fade;
    result += vec3(1.0, 0.72, 0.45) * seam * 0.9 * (0.6 + 0.4 * luminance(glow));
    return result;
}

void main() {
    float p = clamp(frame.progress, 0.0, 1.0);
    int mode = int(frame.mode + 0.5);
    vec4 desktop = texture(source, uv);
    if (p <= 0.0) {
        color = vec4(desktop.rgb, 1.0);
        return;
    }
    float strength = frame.strength;
    float aspect = frame.aspect;
    if (mode == modeDuo) {
        color = vec4(duo(uv, p, strength, aspect), 1.0);
    } else {
        // Styles without a branch of their own fade out softly.
        vec3 soft = mix(desktop.rgb, texture(level2, uv).rgb, smoothstep(0.0, 0.6, p));
        color = vec4(soft * (1.0 - smoothstep(0.0, 1.0, p)), 1.0);
    }
}
