// Aurora curtains: rippling bands of vertical rays in a night sky.
#ifndef SNOOZLE_COLLECTION_AURORA_GLSL
#define SNOOZLE_COLLECTION_AURORA_GLSL

// Light of one curtain at q (x across, y down), hanging at `base` and reaching `reach` upward.
float curtainLight(vec2 q, float base, float reach, float t, float seed) {
    float path = base + 0.08 * sin(q.x * 2.3 + t * 0.35 + seed) + 0.05 * sin(q.x * 5.1 - t * 0.5 + seed * 2.0) +
                 0.06 * (fbm(vec2(q.x * 1.5 + t * 0.1, seed), 3) - 0.5);
    float above = path - q.y;  // height above the curtain's lower hem
    float rays = 0.55 + 0.45 * fbm(vec2(q.x * 38.0 + t * 0.6 + seed * 9.0, seed), 3);
    float hem = smoothstep(-0.015, 0.01, above);
    float fadeUp = exp(-max(above, 0.0) / max(reach, 1e-3));
    return hem * fadeUp * rays;
}

float stars(vec2 q) {
    vec2 cell = floor(q * 140.0);
    float h = hash12(cell);
    vec2 f = fract(q * 140.0) - 0.5;
    return step(0.985, h) * smoothstep(0.2, 0.0, length(f)) * (0.5 + 0.5 * hash12(cell + 3.0));
}

#endif
