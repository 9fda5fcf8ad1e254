// An orb web: straight spokes from a hub and a spiral of sagging bridges between them, spun in
// with the progress (the spokes first, then the spiral from the outside in).
#ifndef SNOOZLE_COLLECTION_SILK_GLSL
#define SNOOZLE_COLLECTION_SILK_GLSL

#include "Noise.glsl"

struct Web {
    vec2 hub;       // in screen heights, x scaled by the aspect
    float spokes;   // how many
    float spacing;  // between turns of the spiral
    float turns;    // turns of the spiral, outermost first
    float seed;
};

struct WebStrands {
    float spoke;   // nearest spoke: distance, in screen heights
    float bridge;  // nearest spun bridge: distance
    float bridgeWeight;  // how far that bridge has been spun (0 … 1)
    float along;   // place along the bridge, 0 … 1 from spoke to spoke
    float turn;    // which turn of the spiral it is
    float sector;  // which pair of spokes it hangs between
    float radius;  // distance from the hub
};

// The strands near `q`, with the spokes spun out to `reach` and `spun` turns of the spiral laid.
WebStrands webStrands(vec2 q, Web w, float reach, float spun) {
    WebStrands s;
    vec2 d = q - w.hub;
    float r = length(d);
    float delta = TAU / w.spokes;
    float t = (atan(d.y, d.x) + PI) / delta;
    float k = floor(t), f = t - k;
    s.radius = r;
    s.sector = k;
    s.along = f;
    // Spokes: each a little longer or shorter, all spun out together.
    float near = f < 0.5 ? k : k + 1.0;
    float length_ = reach * (0.85 + 0.3 * hash11(mod(near, w.spokes) + w.seed));
    s.spoke = r * sin(min(f, 1.0 - f) * delta) + max(r - length_, 0.0) * 4.0;
    // Bridges: chords between neighbouring spokes, rising one spacing per turn, sagging downwards.
    float bisector = (k + 0.5) * delta - PI;
    float chord = r * cos(t * delta - PI - bisector) / cos(0.5 * delta);
    float down = sin(bisector);  // +1 where the bridge hangs below the hub (y grows downwards)
    float sag = w.spacing * 0.45 * sin(PI * f) * down;
    float rise = w.spacing * (k + f) / w.spokes;
    float level = (chord - sag - rise) / w.spacing;
    float turn = floor(level + 0.5);
    float outermost = w.turns;
    s.turn = turn;
    s.bridgeWeight = (turn >= 1.0 && turn <= outermost) ? clamp(spun - (outermost - turn), 0.0, 1.0) : 0.0;
    s.bridge = abs(level - turn) * w.spacing;
    return s;
}

// A strand's cover for its distance and width, never thinner than about a pixel.
float strand(float distance, float width, float pixel) {
    float w = max(width, 0.7 * pixel);
    return exp(-pow(distance / w, 2.0)) * min(width / w, 1.0) * (0.6 + 0.4 * min(width / w, 1.0));
}

#endif
