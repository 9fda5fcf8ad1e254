// Hashes and noise, deterministic on every GPU.
#ifndef SNOOZLE_COLLECTION_NOISE_GLSL
#define SNOOZLE_COLLECTION_NOISE_GLSL

const float TAU = 6.28318530717959;
#ifndef SNOOZLE_COMMON_GLSL  // the built-in shaders' declarations hold these already
const float PI = 3.14159265358979;

float hash12(vec2 p) {
    vec3 p3 = fract(vec3(p.xyx) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}
#endif

float hash11(float p) {
    p = fract(p * 0.1031);
    p *= p + 33.33;
    p *= p + p;
    return fract(p);
}

vec2 hash22(vec2 p) {
    vec3 p3 = fract(vec3(p.xyx) * vec3(0.1031, 0.1030, 0.0973));
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.xx + p3.yz) * p3.zy);
}

// Value noise in 0..1 with a smooth interpolant.
float valueNoise(vec2 p) {
    vec2 i = floor(p), f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = hash12(i), b = hash12(i + vec2(1, 0)), c = hash12(i + vec2(0, 1)), d = hash12(i + vec2(1, 1));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

// Fractal sum of value noise, 0..1.
float fbm(vec2 p, int octaves) {
    float sum = 0.0, amplitude = 0.5, total = 0.0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * valueNoise(p);
        total += amplitude;
        p = mat2(1.6, 1.2, -1.2, 1.6) * p + 17.0;
        amplitude *= 0.5;
    }
    return sum / total;
}

// Distance to the nearest and second nearest cell point, and the nearest cell's id.
vec3 cells(vec2 p, out vec2 cellId) {
    vec2 i = floor(p), f = fract(p);
    float d1 = 8.0, d2 = 8.0;
    cellId = i;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            vec2 g = vec2(x, y);
            vec2 o = hash22(i + g);
            float d = length(g + o - f);
            if (d < d1) {
                d2 = d1;
                d1 = d;
                cellId = i + g;
            } else if (d < d2) {
                d2 = d;
            }
        }
    return vec3(d1, d2, d2 - d1);
}

#endif
