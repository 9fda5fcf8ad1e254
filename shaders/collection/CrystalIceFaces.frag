#version 450
#extension GL_GOOGLE_include_directive : require
#include "FrameBytes.glsl"

// The faces of a crystal blade: two facets either side of a bright spine, each bending the desktop
// its own way and catching the light; clear at the edges. Premultiplied.
layout(location = 0) in vec2 uv;
layout(location = 1) in vec2 facet;
layout(location = 2) in float glint;
layout(location = 0) out vec4 color;

FRAGMENT_BYTES(0, FrameParameters, frame);
layout(set = 1, binding = 1, std430) readonly buffer Silver { vec4 silver[]; };  // tint, brightness
layout(set = 1, binding = 3, std430) readonly buffer Optics { vec4 optics[]; };  // refraction, glow, glitter
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 2, binding = 1) uniform sampler2D blurred;

void main() {
    float across = facet.x, along = facet.y;
    float side = across < 0.0 ? -1.0 : 1.0;
    vec3 tint = silver[0].rgb;
    float refraction = optics[0].x;
    // Each facet tilts away from the spine: the desktop behind it shifts sideways.
    vec2 shift = vec2(side * refraction, -refraction * 0.5 * along);
    vec3 behind = mix(texture(source, uv + shift).rgb, texture(blurred, uv + shift).rgb, 0.5);
    float lit = side < 0.0 ? 1.0 : 0.7;  // the light comes from the upper left
    vec3 c = mix(behind * tint, tint, 0.55) * (0.75 + 0.3 * lit);
    // The spine and the rims catch the light; some blades glitter.
    float spine = smoothstep(0.25, 0.0, abs(across));
    float rim = smoothstep(0.7, 1.0, abs(across));
    c += vec3(0.35) * spine * silver[0].a + vec3(0.15) * rim;
    c += vec3(0.5) * optics[0].z * step(0.85, glint) * smoothstep(0.3, 0.0, abs(along - 0.5)) * spine;
    float alpha = (0.78 + 0.2 * spine) * (1.0 - smoothstep(0.85, 1.0, abs(across)) * 0.6);
    color = vec4(c * alpha, alpha);
}
