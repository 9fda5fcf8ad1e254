#version 450
#extension GL_GOOGLE_include_directive : require
#include "CrystalBytes.glsl"
#include "RefinementBytes.glsl"
#include "WinterBytes.glsl"

// Every block of the catalog renderers' passes, laid out as a pass would bind it.
layout(location = 0) out vec4 color;

VERTEX_BYTES(2, CrystalTarget, target);
VERTEX_BYTES(4, RefinementKeys, keys);
VERTEX_BYTES(5, RefinementCounts, counts);
VERTEX_BYTES(6, RefinementScreen, screen);
layout(set = 1, binding = 0, std430) readonly buffer WinterPoses { WinterPose poses[]; };
layout(set = 1, binding = 1, std430) readonly buffer WinterProps { WinterProp props[]; };

void main() { color = vec4(target.width, keys.pose, screen.fitX, poses[0].x.x + props[0].lamp.w); }
