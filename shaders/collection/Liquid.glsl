// A liquid that rises from the bottom edge: its wavy surface, what it refracts and how it absorbs.
#ifndef SNOOZLE_COLLECTION_LIQUID_GLSL
#define SNOOZLE_COLLECTION_LIQUID_GLSL

struct Liquid {
    vec3 tint;        // colour the liquid keeps as the light passes through
    vec3 deep;        // colour far below the surface
    float absorb;     // how fast the depth darkens
    float waves;      // wave height
    float refraction;
};

// Height of the surface above the bottom edge at x, in screen heights (> 1 covers the top).
float liquidLevel(float x, float p, float waves, float t, float aspect) {
    float rise = mix(-0.06, 1.12, smoothstep(0.0, 1.0, p));
    float w = sin(x * aspect * 7.0 + t * 1.7) * 0.45 + sin(x * aspect * 13.0 - t * 2.3) * 0.25 +
              sin(x * aspect * 29.0 + t * 3.1) * 0.1;
    return rise + w * waves * sin(PI * clamp(p, 0.0, 1.0) * 0.5 + 0.3);
}

// The desktop seen through the liquid `depth` below the surface.
vec3 throughLiquid(Liquid l, vec2 at, float depth, float t, float aspect) {
    vec2 bend = vec2(sin(at.y * 40.0 + t * 2.0 + at.x * 9.0), cos(at.x * aspect * 35.0 - t * 1.6)) * l.refraction;
    vec3 behind = desktop(clamp(at + bend, 0.0, 1.0));
    float fog = 1.0 - exp(-max(depth, 0.0) * l.absorb);
    return mix(behind * l.tint, l.deep, fog);
}

// Caustic light: bright lines where the cells of a moving pattern meet.
float caustics(vec2 q, float t) {
    vec2 id;
    vec3 c1 = cells(q + vec2(t * 0.13, t * 0.07), id);
    vec3 c2 = cells(q * 1.4 - vec2(t * 0.09, t * 0.11), id);
    float lines = (1.0 - smoothstep(0.0, 0.3, c1.z)) * 0.6 + (1.0 - smoothstep(0.0, 0.25, c2.z)) * 0.4;
    return lines * lines * smoothstep(0.3, 0.7, fbm(q * 0.4 + t * 0.05, 3));
}

#endif
