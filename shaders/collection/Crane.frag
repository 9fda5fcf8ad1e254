#version 450
#extension GL_GOOGLE_include_directive : require
// "Paper Crane": the crane's pieces keep the desktop printed on them, on toothy paper lit facet by
// facet; behind them a dawn sky over the blurred desktop, growing brighter as the crane flies off.
#include "Bindings.glsl"
#include "Noise.glsl"

layout(location = 1) in vec3 world;
layout(location = 2) flat in vec3 normal;
layout(location = 3) flat in float piece;
layout(location = 4) flat in float folded;

vec3 sky(vec2 at, float p, float s) {
    vec3 top = vec3(0.62, 0.55, 0.8), middle = vec3(0.95, 0.7, 0.68), low = vec3(1.0, 0.85, 0.55);
    float y = clamp(at.y, 0.0, 1.0);
    vec3 c = mix(top, middle, smoothstep(0.0, 0.6, y));
    c = mix(c, low, smoothstep(0.55, 1.0, y));
    // Long clouds drifting with the progress.
    float cloud = fbm(vec2(at.x * 2.5 - p * 0.6, at.y * 9.0), 4);
    c = mix(c, vec3(1.0, 0.8, 0.7), smoothstep(0.55, 0.8, cloud) * 0.35 * smoothstep(0.25, 0.8, y));
    // The desktop, far below and out of focus, glows faintly through the haze.
    vec3 below = texture(auxiliary, clamp(at, 0.0, 1.0)).rgb;
    c = mix(c, c * (0.7 + 0.6 * below), 0.15 * min(s, 1.5));
    return c * (0.9 + 0.1 * p);
}

void main() {
    float p = progress();
    float s = clamp(strength(), 0.0, 2.0);
    float grain = textureLod(slot7, fract(uv * vec2(aspect(), 1.0) * 2.0), 0.0).r;
    if (piece < 0.5) {
        color = vec4(sky(uv, p, s) * (0.94 + 0.12 * grain), 1.0);
        return;
    }
    const vec3 light = normalize(vec3(-0.35, 0.7, 0.9));
    float lit = clamp(0.65 + 0.5 * max(dot(normal, light), 0.0) / light.z, 0.0, 1.3);
    vec3 print = desktop(uv);
    // Once folded the paper's own white shows, the print fading into it.
    vec3 c = mix(print, vec3(0.97, 0.95, 0.91), 0.72 * folded);
    c *= mix(1.0, lit, min(s, 1.2) * smoothstep(0.0, 0.3, folded + p));
    c *= mix(1.0, 0.88 + 0.24 * grain, 0.4 + 0.6 * folded);
    color = vec4(c, 1.0);
}
