#version 450
#extension GL_GOOGLE_include_directive : require
#include "FrameBytes.glsl"
#include "MeshBytes.glsl"
#include "Noise.glsl"

// "Blinds Studio": brushed aluminium slats come down over the desktop, tilted open, and turn shut.
// As they turn, the studio's soft lights and the room in front of them slide across the metal.
layout(location = 0) in vec2 uv;
layout(location = 1) in vec3 world;
layout(location = 0) out vec4 color;

FRAGMENT_BYTES(0, FrameParameters, frame);
FRAGMENT_BYTES(2, MeshTint, tint);
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 2, binding = 1) uniform sampler2D blurred;  // the desktop, softened

const vec3 eyePoint = vec3(0.0, 0.0, 4.0);
const float slats = 18.0;

// What the metal mirrors in a direction: a long soft box just above the eye line, a second one
// higher up, a ceiling panel, a warm window to the left, a dim floor and, straight ahead, the softened desktop.
vec3 studio(vec3 d, vec2 at) {
    d = normalize(d);
    vec3 c = mix(vec3(0.24, 0.24, 0.27), vec3(0.5, 0.52, 0.56), smoothstep(-0.5, 0.6, d.y));
    c += vec3(1.0, 1.0, 0.97) * smoothstep(0.16, 0.03, abs(d.y - 0.12)) * smoothstep(1.0, 0.6, abs(d.x));
    c += vec3(0.7, 0.7, 0.76) * smoothstep(0.14, 0.02, abs(d.y - 0.5)) * smoothstep(0.9, 0.4, abs(d.x + 0.1));
    c += vec3(0.7, 0.7, 0.68) * smoothstep(0.16, 0.03, abs(d.y - 0.85));
    c += vec3(0.8, 0.6, 0.36) * smoothstep(0.3, 0.05, abs(d.x + 0.55)) * smoothstep(0.45, 0.15, abs(d.y + 0.05));
    c *= 1.0 - 0.5 * smoothstep(-0.1, -0.5, d.y);
    c = mix(c, texture(blurred, clamp(at + d.xy * vec2(-0.1, 0.1), 0.0, 1.0)).rgb, 0.25);
    return c;
}

void main() {
    float s = clamp(frame.strength, 0.0, 1.5);
    vec3 n = normalize(cross(dFdx(world), dFdy(world)));
    if (dot(n, eyePoint - world) < 0.0) n = -n;
    vec3 view = normalize(world - eyePoint);
    // Brushing runs along the slats: fine streaks across x that blur the reflection across them.
    float slat = floor(uv.y * slats);
    float streaks = valueNoise(vec2(uv.x * 9.0, uv.y * 260.0 + slat * 13.0)) * 0.5 + valueNoise(vec2(uv.x * 3.0, uv.y * 520.0)) * 0.5;
    vec3 r = reflect(view, normalize(n + vec3(0.0, (streaks - 0.5) * 0.03, 0.0)));
    vec3 mirror = (studio(r, uv) + studio(r + vec3(0.0, 0.04, 0.0), uv) + studio(r - vec3(0.0, 0.04, 0.0), uv)) / 3.0;
    vec3 metal = tint.color.rgb * vec3(0.84, 0.86, 0.9);
    float facing = max(dot(n, -view), 0.0);
    vec3 c = metal * (0.2 + 0.25 * facing) + mirror * metal * (0.45 + 0.55 * s) * (0.9 + 0.1 * streaks);
    // The slats' rolled edges, and the shadow each throws on the top of the one below.
    float across = fract(uv.y * slats);
    c *= 0.8 + 0.2 * smoothstep(0.0, 0.1, across) * smoothstep(1.0, 0.9, across);
    float cord = min(abs(uv.x - 0.18), abs(uv.x - 0.82));
    c *= 1.0 - 0.3 * smoothstep(0.004, 0.0, cord);
    color = vec4(c / (1.0 + max(max(c.r, c.g), c.b) * 0.25), 1.0);
}
