#version 450
#extension GL_GOOGLE_include_directive : require
#include "FrameBytes.glsl"
#include "Noise.glsl"

// "Spectral": the desktop's light runs down its columns into long streaks that waver into ribbons
// of spectral colour, while the space between the ribbons goes dark.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
FRAGMENT_BYTES(0, FrameParameters, frame);
FRAGMENT_BYTES(4, EffectTiming, timing);
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 2, binding = 1) uniform sampler2D columns;
layout(set = 2, binding = 2) uniform sampler2D ribbonPrint;

// The integrated light of the column through x at height y (0 top, 1 bottom).
vec3 integrated(float x, float y) {
    float rows = float(textureSize(columns, 0).y - 1);
    return texture(columns, vec2(x, (clamp(y, 0.0, 1.0) * rows + 0.5) / (rows + 1.0))).rgb;
}

vec3 spectrum(float h) { return clamp(abs(fract(h + vec3(0.0, 0.667, 0.333)) * 6.0 - 3.0) - 1.0, 0.0, 1.0); }

void main() {
    float p = clamp(frame.progress, 0.0, 1.0);
    float s = clamp(frame.strength, 0.0, 1.5);
    float a = max(frame.aspect, 1e-3);
    float t = timing.elapsed < 0.0 ? timing.materialPhase * 6.0 : timing.elapsed;
    // The ribbons waver more as they lengthen.
    float sway = sin(uv.y * 5.0 + t * 0.7 + uv.x * 9.0) * 0.5 + sin(uv.y * 11.0 - t * 0.4 + uv.x * 23.0) * 0.25;
    float x = uv.x + sway * 0.02 * p * s;
    // Light streaks down each column from above: the mean over a window that grows with progress.
    float reach = 0.9 * pow(p, 1.5);
    float y0 = max(uv.y - reach, 0.0);
    float rows = float(textureSize(columns, 0).y - 1);
    float span = max((uv.y - y0) * rows, 1.0);
    vec3 streak = (integrated(x, uv.y) - integrated(x, y0)) * rows / span;
    vec3 desktop = texture(source, uv).rgb;
    vec3 stretched = mix(desktop, streak, smoothstep(0.0, 0.35, p));

    // Ribbons: bands across the screen that twist as they fall, each tinted along the spectrum.
    float bands = 16.0;
    float phase = x * bands * a / 1.6 + 0.35 * sin(uv.y * 3.0 + t * 0.5 + floor(x * bands) * 0.7);
    float ribbon = smoothstep(0.15, 0.85, 0.5 + 0.5 * cos(TAU * phase));
    vec3 tint = spectrum(fract(x * 1.3 + uv.y * 0.25 + t * 0.03));
    float amount = smoothstep(0.05, 0.6, p) * min(s, 1.0);
    vec3 light = stretched * mix(vec3(1.0), mix(vec3(0.05), 0.4 + 1.6 * tint, ribbon), amount);
    // Light gathers at the bright edge of each ribbon.
    light += tint * pow(ribbon, 8.0) * amount * 0.35 * (0.3 + length(stretched));
    light *= 1.0 - 0.6 * smoothstep(0.8, 1.0, p);
    color = vec4(light, 1.0);
}
