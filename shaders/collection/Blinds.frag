#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"

// "Blinds": brushed metal slats lower edge-on over the desktop and rotate shut together.
const float slats = 14.0;

void main() {
    float p = progress();
    float a = aspect();
    float drop = smoothstep(0.0, 0.3, p);              // the blind comes down, slats edge-on
    float turn = smoothstep(0.22, 0.95, p) * PI * 0.5; // then they rotate flat
    float rail = 0.03;
    // The whole blind hangs from the rail; its lower end drops from the top.
    float bottom = mix(rail, 1.02, drop);
    vec3 c = desktop(uv) * (1.0 - 0.45 * smoothstep(0.2, 1.0, p) * clamp(strength(), 0.0, 1.5));

    if (uv.y > rail && uv.y < bottom) {
        float y = (uv.y - rail) / (1.0 - rail) * slats;
        float band = floor(y);
        float v = fract(y) - 0.5;                           // -0.5 .. 0.5 across the pitch
        float halfH = 0.5 * mix(0.09, 1.08, sin(turn));       // visible half height of the slat
        float cover = fill((abs(v) - halfH) / slats);
        // Across the slat its curved face turns through the light.
        float across = clamp(v / max(halfH, 1e-3), -1.0, 1.0);
        float tilt = turn - PI * 0.5 + across * 0.5;
        float shade = 0.45 + 0.55 * cos(tilt - 0.5);
        float brushed = fbm(vec2(uv.x * a * 60.0, band * 7.3 + across * 3.0), 4);
        float streak = fbm(vec2(uv.x * a * 400.0, band * 13.1 + v * 40.0), 2);
        vec3 metal = vec3(0.72, 0.74, 0.78) * shade * (0.82 + 0.22 * brushed + 0.08 * streak);
        // A moving sheen across the slats as they turn.
        float sheen = exp(-pow((uv.x * a - 0.4 - sin(turn) * 1.2 + band * 0.02) * 2.5, 2.0)) * 0.35 * sin(turn * 2.0);
        metal += vec3(0.9, 0.92, 1.0) * sheen * (0.5 + 0.5 * brushed) * clamp(strength(), 0.0, 1.5);
        // Edge highlight and a soft shadow the slat throws below itself.
        metal *= 1.0 - 0.35 * smoothstep(0.7, 1.0, abs(across));
        float shadow = fill((abs(v - halfH * 0.6) - halfH * 1.2) / slats) * 0.35 * clamp(strength(), 0.0, 1.5);
        c *= 1.0 - shadow * (1.0 - cover);
        c = mix(c, metal, cover);
        // The cords that hold the slats.
        float cordX = min(abs(uv.x - 0.18), abs(uv.x - 0.82)) * a;
        c = mix(c, vec3(0.85, 0.84, 0.8) * (0.6 + 0.4 * shade), fill(cordX - 0.0025) * (1.0 - cover * 0.7));
    }
    // The head rail.
    float r = smoothstep(0.0, 0.12, p);
    if (uv.y < rail * r + 0.002) {
        float g = uv.y / max(rail, 1e-3);
        c = mix(c, vec3(0.82, 0.83, 0.86) * (0.7 + 0.3 * cos(g * PI)), fill(uv.y - rail * r));
    }
    color = vec4(c, 1.0);
}
