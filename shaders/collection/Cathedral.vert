#version 450
#extension GL_GOOGLE_include_directive : require
#include "SheetPose.glsl"

// The cathedral portal's pieces, and how far each point still is from its shut place.
layout(location = 0) out vec2 uv;
layout(location = 1) out vec3 world;
layout(location = 2) out float ajar;

void main() {
    int i = gl_VertexIndex;
    vec3 position = sheetPosition(i);
    uv = sheetTexcoord(i);
    world = position;
    vec2 shut = vec2((uv.x * 2.0 - 1.0) * halfWidth, 1.0 - 2.0 * uv.y);
    ajar = length(position.xy - shut) + max(position.z - 0.1, 0.0);
    gl_Position = sheetProjection(position);
}
