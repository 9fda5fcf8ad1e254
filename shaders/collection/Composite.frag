#version 450
// Puts a catalog scene over the desktop: the scene is premultiplied by its coverage; the glow of
// its highlights is added on top.
#extension GL_GOOGLE_include_directive : require
#include "CatalogBytes.glsl"
#include "FrameBytes.glsl"

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

FRAGMENT_BYTES(0, FrameParameters, frame);
FRAGMENT_BYTES(1, CompositeGlow, glow);  // radial 1: the glow streaks out from the centre
FRAGMENT_BYTES(2, CompositeFlags, flags);
layout(set = 2, binding = 0) uniform sampler2D scene;
layout(set = 2, binding = 1) uniform sampler2D source;
layout(set = 2, binding = 2) uniform sampler2D glowTexture;

void main() {
    float p = clamp(frame.progress, 0.0, 1.0);
    vec3 desktop = texture(source, uv).rgb;
    if (p <= 0.0) {
        color = vec4(desktop, 1.0);
        return;
    }
    vec4 s = texture(scene, uv);
    vec3 c = s.rgb + desktop * (1.0 - clamp(s.a, 0.0, 1.0));
    if (glow.weight > 0.0) {
        vec3 g = texture(glowTexture, uv).rgb;
        if (glow.radial > 0.5) {
            // Light streaks: the glow smeared along the rays from the centre.
            vec2 ray = uv - 0.5;
            for (int i = 1; i < 6; ++i) g += texture(glowTexture, 0.5 + ray * (1.0 - 0.05 * float(i))).rgb * 0.6;
            g /= 4.0;
        }
        c += g * glow.weight * min(p * 8.0, 1.0);
    }
    color = vec4(c, 1.0);
}
