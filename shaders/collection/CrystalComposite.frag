#version 450
#extension GL_GOOGLE_include_directive : require
#include "CatalogBytes.glsl"
#include "FrameBytes.glsl"

// Puts the crystal blades over the desktop seen through misted glass: the mist thickens as the
// ferns grow, and the blades' own light glows softly into it.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

FRAGMENT_BYTES(0, FrameParameters, frame);
layout(set = 1, binding = 3, std430) readonly buffer Optics { vec4 optics[]; };  // refraction, glow, glitter
layout(set = 1, binding = 4, std430) readonly buffer Pane { vec4 pane[]; };      // mist colour, thickness
layout(set = 2, binding = 0) uniform sampler2D scene;
layout(set = 2, binding = 1) uniform sampler2D source;
layout(set = 2, binding = 2) uniform sampler2D diffusion;
layout(set = 2, binding = 3) uniform sampler2D blurred;

void main() {
    float p = clamp(frame.progress, 0.0, 1.0);
    vec3 desktop = texture(source, uv).rgb;
    if (p <= 0.0) {
        color = vec4(desktop, 1.0);
        return;
    }
    float s = clamp(frame.strength, 0.0, 1.5);
    // Breath on the glass: thicker towards the frame, where the ferns grow.
    vec2 fromCentre = (uv - 0.5) * vec2(1.6, 1.0);
    float rim = smoothstep(0.25, 0.75, length(fromCentre));
    float mist = smoothstep(0.0, 0.85, p) * pane[0].w * min(s, 1.0) * (0.8 + 0.35 * rim);
    vec3 glass = mix(desktop, texture(blurred, uv).rgb, clamp(mist * 1.6, 0.0, 1.0));
    glass = mix(glass, pane[0].rgb, clamp(mist, 0.0, 1.0));
    // The blades' light spread through the mist.
    vec4 glow = texture(diffusion, uv);
    glass = mix(glass, vec3(0.92, 0.96, 1.0), clamp(glow.a * optics[0].y * 0.6, 0.0, 0.6));
    vec4 blades = texture(scene, uv);
    color = vec4(blades.rgb + glass * (1.0 - clamp(blades.a, 0.0, 1.0)), 1.0);
}
