#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"

// "Ink": two injections of indigo ink, from the left and from the right, curl through clear water
// in the glass, meet in the middle and spread into a blue-black wash.
float cloud(vec2 q, vec2 origin, float reach, float t, float seed) {
    vec2 d = q - origin;
    // Curl: the cloud's own coordinates turn more the further they are from the injection.
    float turn = fbm(q * 1.6 + seed + t * 0.03, 4) * 4.0;
    vec2 warped = q + 0.12 * vec2(cos(turn), sin(turn));
    float dist = length(warped - origin);
    float edge = reach * (0.75 + 0.5 * fbm(warped * 3.0 + seed, 4));
    float body = 1.0 - smoothstep(edge * 0.55, edge, dist);
    float filaments = smoothstep(0.45, 0.75, fbm(warped * 7.0 - seed, 5));
    return clamp(body * (0.3 + 0.7 * filaments) + pow(body, 3.0) * 0.5, 0.0, 1.0);
}

void main() {
    float p = progress();
    float a = aspect();
    float t = motionTime();
    float s = clamp(strength(), 0.0, 1.5);
    vec2 q = vec2(uv.x * a, uv.y);
    float spread = smoothstep(0.0, 1.0, p);
    float reach = 1.05 * a * pow(spread, 1.4);
    float left = cloud(q, vec2(0.08 * a, 0.38), reach, t, 1.7);
    float right = cloud(q, vec2(0.92 * a, 0.64), reach * 0.95, t, 7.3);
    float ink = 1.0 - (1.0 - left) * (1.0 - right);
    // The wash evens out at the end.
    ink = mix(ink, 1.0, smoothstep(0.75, 1.0, p));
    vec2 bend = (vec2(fbm(q * 5.0, 3), fbm(q * 5.0 + 4.0, 3)) - 0.5) * 0.015 * ink * s;
    vec3 water = desktop(uv + bend) * mix(vec3(1.0), vec3(0.9, 0.95, 1.0), spread);
    vec3 indigo = mix(vec3(0.26, 0.27, 0.66), vec3(0.05, 0.05, 0.2), smoothstep(0.45, 0.95, ink) * (0.5 + 0.5 * spread));
    float density = clamp(ink * min(s, 1.0) + ink * max(1.0 - s, 0.0) * 0.4 * spread, 0.0, 1.0);
    // The settled wash still swirls, blue-black with lighter indigo veils.
    vec3 wash = mix(vec3(0.03, 0.035, 0.12), vec3(0.2, 0.21, 0.58), smoothstep(0.36, 0.72, fbm(q * 2.5 + t * 0.02, 5)));
    indigo = mix(indigo, wash, smoothstep(0.6, 1.0, p));
    color = vec4(mix(water, indigo, density), 1.0);
}
