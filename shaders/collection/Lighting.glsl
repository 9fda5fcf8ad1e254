// Shading helpers for height fields and glossy surfaces.
#ifndef SNOOZLE_COLLECTION_LIGHTING_GLSL
#define SNOOZLE_COLLECTION_LIGHTING_GLSL

#ifndef SNOOZLE_COMMON_GLSL
float luminance(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }
#endif

// Normal of a height field from its slopes along x and y.
vec3 slopeNormal(vec2 slope, float scale) { return normalize(vec3(-slope * scale, 1.0)); }

float lambert(vec3 n, vec3 l) { return max(dot(n, normalize(l)), 0.0); }

float specular(vec3 n, vec3 l, float shininess) {
    vec3 h = normalize(normalize(l) + vec3(0.0, 0.0, 1.0));
    return pow(max(dot(n, h), 0.0), shininess);
}

float fresnel(vec3 n, float f0) { return f0 + (1.0 - f0) * pow(1.0 - max(n.z, 0.0), 5.0); }

// Filmic curve that keeps bright light from clipping hard.
vec3 toneMap(vec3 c) { return c / (1.0 + max(max(c.r, c.g), c.b) * 0.25); }

vec3 grade(vec3 c, vec3 tint, float amount) { return mix(c, luminance(c) * tint, amount); }

#endif
