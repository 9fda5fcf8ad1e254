#version 450
#extension GL_GOOGLE_include_directive : require
#include "WinterScene.glsl"

// A surface of the winter art: its points in the current pose, projected.
layout(location = 0) out vec2 uv;
layout(location = 1) out vec3 world;
layout(location = 2) out float layer;

VERTEX_BYTES(0, FrameParameters, frame);
layout(set = 0, binding = 1, std430) readonly buffer Points { WinterPoint points[]; };
VERTEX_BYTES(2, WinterPose, pose);
VERTEX_BYTES(4, EffectTiming, timing);

void main() {
    WinterPoint point = points[gl_VertexIndex];
    float time = timing.elapsed < 0.0 ? timing.materialPhase * 6.0 : timing.elapsed;
    world = posed(point, pose, time);
    uv = point.surface.xy;
    layer = point.surface.z;
    gl_Position = winterProjection(world, frame.aspect);
}
