// Ice and frost on the glass, shared by the ice looks. Needs Bindings.glsl, Noise.glsl, Shapes.glsl and
// Lighting.glsl.
#ifndef SNOOZLE_COLLECTION_ICE_GLSL
#define SNOOZLE_COLLECTION_ICE_GLSL

const vec3 iceTint = vec3(0.78, 0.9, 0.97);
const vec3 frostWhite = vec3(0.9, 0.95, 1.0);

// A tiling texture repeated `tiles` times per screen height, at the level of detail a pixel
// covers (the frost textures clamp at their edges; derivatives are not trusted).
vec4 tiled(sampler2D t, vec2 q, float tiles) {
    float lod = log2(max(float(textureSize(t, 0).y) * tiles * pixelSize(), 1.0));
    return textureLod(t, fract(q * tiles), lod);
}

// The desktop softened by a few taps around a point, `radius` in screen heights.
vec3 softDesktop(vec2 at, float radius, float a) {
    vec2 r = vec2(radius / a, radius);
    vec3 sum = desktop(at) * 2.0;
    for (int i = 0; i < 6; ++i) {
        float angle = float(i) * TAU / 6.0 + 0.4;
        sum += desktop(at + r * vec2(cos(angle), sin(angle)));
    }
    return sum / 8.0;
}

// Cold light through ice: bluer, paler, a little darker in the shadows.
vec3 chill(vec3 c, float amount) {
    vec3 cold = mix(vec3(luminance(c)), c, 0.55) * iceTint + vec3(0.03, 0.06, 0.1);
    return mix(c, cold, amount);
}

#endif
