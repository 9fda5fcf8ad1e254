#version 450
#extension GL_GOOGLE_include_directive : require
#include "WinterScene.glsl"

// The art's points thrown along the sun onto the ground (z = 0), in the shadow texture's place.
layout(location = 0) out float height;

layout(set = 0, binding = 1, std430) readonly buffer Points { WinterPoint points[]; };
VERTEX_BYTES(2, WinterPose, pose);
VERTEX_BYTES(4, EffectTiming, timing);

void main() {
    WinterPoint point = points[gl_VertexIndex];
    float time = timing.elapsed < 0.0 ? timing.materialPhase * 6.0 : timing.elapsed;
    vec3 at = posed(point, pose, time);
    vec3 sun = normalize(winterSun);
    vec2 ground = at.xy - sun.xy * (at.z / max(sun.z, 0.05));
    height = at.z;
    gl_Position = vec4(ground.x * 0.6, ground.y, 0.0, 1.0);
}
