// Plate frames and the light over them, for the weather looks. Needs Bindings.glsl.
#ifndef SNOOZLE_COLLECTION_WEATHER_GLSL
#define SNOOZLE_COLLECTION_WEATHER_GLSL

vec3 toDisplay(vec3 linear) { return pow(max(linear, vec3(0.0)), vec3(1.0 / 2.2)); }

// Two frames (straight alpha, decoded from sRGB) blended by a fraction, as premultiplied display
// colour.
vec4 framePair(sampler2D first, sampler2D second, float fraction, vec2 at) {
    vec4 a = texture(first, at), b = texture(second, at);
    vec4 m = mix(vec4(a.rgb * a.a, a.a), vec4(b.rgb * b.a, b.a), clamp(fraction, 0.0, 1.0));
    if (m.a <= 1e-4) return vec4(0.0);
    return vec4(toDisplay(m.rgb / m.a) * m.a, m.a);
}

vec4 plate(vec2 at) { return framePair(slot4, slot5, small[0], at); }
vec4 glowPlate(vec2 at) { return framePair(slot6, slot7, glowBlock.fraction, at); }

// A premultiplied layer over an opaque colour.
vec3 over(vec4 top, vec3 below) { return top.rgb + below * (1.0 - clamp(top.a, 0.0, 1.0)); }

#endif
