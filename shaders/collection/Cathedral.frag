#version 450
#extension GL_GOOGLE_include_directive : require
// The cathedral portal: limestone pillars and arch, crowned statues with gilded crowns, oak doors
// banded with iron. studio: the portal painted as shut; visibility: r how open each point is to
// the light, g the material (stone, oak, iron), b gilding.
#include "Doors.glsl"

layout(location = 2) in float ajar;

layout(set = 2, binding = 7) uniform sampler2D studio;
layout(set = 2, binding = 8) uniform sampler2D visibility;

void main() {
    vec3 n = faceNormal();
    vec3 albedo = texture(studio, uv).rgb;
    vec4 vis = texture(visibility, uv);
    float occlusion = mix(1.0, vis.r, clamp(relief(), 0.0, 1.0));
    vec3 v = viewDirection();
    float key = lambert(n, keyLight);
    // Warm light from the nave's windows, a cool fill from the sky.
    vec3 lit = vec3(1.0, 0.9, 0.74) * key * 0.85 + vec3(0.55, 0.62, 0.75) * (0.35 + 0.2 * n.y);
    vec3 c = albedo * lit * occlusion;
    if (vis.g > 0.75) {
        c = albedo * (0.25 + 0.5 * key) * occlusion + vec3(0.8) * specular(n, keyLight, 40.0) * 0.4 * relief();
    } else if (vis.g > 0.25) {
        c += albedo * specular(n, keyLight, 14.0) * 0.25 * relief();  // the oil on the oak
    }
    if (vis.b > 0.2) {
        float glint = specular(n, keyLight, 24.0) + 0.35 * fresnel(n, 0.2);
        c = mix(c, vec3(1.0, 0.78, 0.3) * (0.55 + 1.1 * glint) * occlusion, vis.b * clamp(relief(), 0.0, 1.0));
    }
    // The open doors turn their faces from the light.
    c *= 1.0 - 0.35 * smoothstep(0.0, 1.2, ajar) * (1.0 - key);
    color = vec4(c, 1.0);
}
