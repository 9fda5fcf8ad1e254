#version 450
#extension GL_GOOGLE_include_directive : require
#include "Common.glsl"
#include "FrameBytes.glsl"
#include "MeshBytes.glsl"

// Paper shading of the three-dimensional sheet: the desktop is printed on the paper, the grain and
// the light shade the print. Where the back turns to the eye the print shows through, a little shaded,
// so that the two sides meet at a crease without a seam.
layout(location = 0) in vec2 uv;
layout(location = 1) in vec3 world;
layout(location = 0) out vec4 color;

FRAGMENT_BYTES(0, FrameParameters, frame);
FRAGMENT_BYTES(1, MeshMaterial, mesh);  // material: grain, shading, -
FRAGMENT_BYTES(2, MeshTint, tint);
FRAGMENT_BYTES(4, EffectTiming, timing);
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 2, binding = 7) uniform sampler2D paper;  // repeating, mipmapped

// Grain tiles across the sheet at a fixed count per screen height.
const float grainTiles = 4.0;

void main() {
    float p = clamp(frame.progress, 0.0, 1.0);
    float aspect = max(frame.aspect, 1e-3);

    // Which side faces the eye: the desktop's coordinates run mirrored on the back.
    vec2 du = dFdx(uv);
    vec2 dv = dFdy(uv);
    bool front = du.x * dv.y - du.y * dv.x >= 0.0;

    vec3 normal = normalize(cross(dFdy(world), dFdx(world)));
    if (normal.z < 0.0) normal = -normal;
    const vec3 light = normalize(vec3(-0.45, 0.6, 1.0));
    float level = light.z;
    float lit = clamp(0.3 + 0.7 * max(dot(normal, light), 0.0) / level, 0.0, 1.2);
    float w = smoothstep(0.0, 0.06, p);
    float shading = mix(1.0, lit, w * mesh.material.y);

    float grain = texture(paper, uv * vec2(aspect, 1.0) * grainTiles).r;
    float tooth = mix(1.0, 0.9 + 0.2 * grain, w * mesh.material.x);

    vec3 print = texture(source, uv).rgb;
    vec3 c = front ? print : mix(print, tint.color.rgb, 0.1) * 0.92;
    color = vec4(c * tooth * shading, 1.0);
}
