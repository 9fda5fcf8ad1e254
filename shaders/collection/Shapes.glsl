// Signed distances and soft edges.
#ifndef SNOOZLE_COLLECTION_SHAPES_GLSL
#define SNOOZLE_COLLECTION_SHAPES_GLSL

// One pixel in screen heights. Derived from the desktop's size rather than from derivatives, which
// some rasterisers get wrong where they split a large triangle.
float pixelSize() { return 1.0 / float(max(textureSize(source, 0).y, 1)); }

// 1 inside (d < 0), 0 outside, antialiased over about a pixel; d is in screen heights.
float fill(float d) { return clamp(0.5 - d / (1.2 * pixelSize()), 0.0, 1.0); }

float sdBox(vec2 p, vec2 halfSize) {
    vec2 q = abs(p) - halfSize;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0);
}

float sdRoundBox(vec2 p, vec2 halfSize, float r) { return sdBox(p, halfSize - r) - r; }

mat2 rotation(float a) {
    float c = cos(a), s = sin(a);
    return mat2(c, s, -s, c);
}

// Screen coordinates with the origin at the centre, x scaled by the aspect.
vec2 centred(vec2 at, float aspect) { return vec2((at.x - 0.5) * aspect, at.y - 0.5); }

// Grows from 0 at `a` to 1 at `b`, then holds.
float ramp(float a, float b, float x) { return clamp((x - a) / (b - a), 0.0, 1.0); }

#endif
