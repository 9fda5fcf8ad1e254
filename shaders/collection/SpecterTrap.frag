#version 450
#extension GL_GOOGLE_include_directive : require
// The ghost trap's doors, and the ectoplasm spilling out of their seam until it coats them. The
// ectoplasm map: r the spill's reach (when it gets here), g its thickness, b its bubbles.
#include "Doors.glsl"

layout(set = 2, binding = 6) uniform sampler2D light;
layout(set = 2, binding = 7) uniform sampler2D paint;
layout(set = 2, binding = 8) uniform sampler2D ectoplasm;

void main() {
    vec3 n = faceNormal();
    vec3 c = doorSurface(displayPaint(texture(paint, uv).rgb), texture(light, uv), n, uv);

    vec4 e = texture(ectoplasm, uv);
    // It spills once the doors are nearly down, from the seam outwards.
    float spill = clamp((progress() - 0.45) / 0.5, 0.0, 1.0);
    float cover = smoothstep(e.r - 0.05, e.r + 0.02, spill * 1.02);
    // Slopes of the thickness give the slime its own bulges.
    vec2 texel = 1.0 / vec2(textureSize(ectoplasm, 0));
    float hx = texture(ectoplasm, uv + vec2(texel.x, 0.0)).g - texture(ectoplasm, uv - vec2(texel.x, 0.0)).g;
    float hy = texture(ectoplasm, uv - vec2(0.0, texel.y)).g - texture(ectoplasm, uv + vec2(0.0, texel.y)).g;
    vec3 sn = normalize(n + vec3(-hx, -hy, 0.0) * 22.0);
    float thick = e.g * cover;
    float bubbles = smoothstep(0.7, 0.95, e.b) * (0.5 + 0.5 * sin(TAU * (motionTime() * 0.6 + e.b * 3.0)));
    // Translucent green over the doors, glowing where it is thick.
    vec3 tinted = c * vec3(0.35, 0.85, 0.3) + vec3(0.06, 0.3, 0.04);
    vec3 slime = tinted * (0.6 + 0.5 * lambert(sn, keyLight));
    slime += vec3(0.3, 0.95, 0.2) * (thick * thick * 0.55 + 0.35 * bubbles * cover) * relief();
    slime += vec3(0.9, 1.0, 0.85) * specular(sn, keyLight, 60.0) * 0.9;
    float opacity = cover * clamp(0.5 + 0.45 * e.g, 0.0, 1.0) * clamp(0.3 + 0.6 * relief(), 0.0, 1.0);
    color = vec4(mix(c, slime, opacity), 1.0);
}
