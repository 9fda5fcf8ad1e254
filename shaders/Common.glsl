// Shared declarations of the built-in full-screen passes.
#ifndef SNOOZLE_COMMON_GLSL
#define SNOOZLE_COMMON_GLSL

const float PI = 3.14159265358979;

float luminance(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

// Repeats a texture coordinate (the default samplers clamp).
vec2 tile(vec2 uv) { return fract(uv); }

float hash12(vec2 p) {
    vec3 p3 = fract(vec3(p.xyx) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}

#endif
