#version 450
#extension GL_GOOGLE_include_directive : require
#include "SheetPose.glsl"

// The pose-animated paper sheet.
layout(location = 0) out vec2 uv;
layout(location = 1) out vec3 world;

void main() {
    int i = gl_VertexIndex;
    vec3 position = sheetPosition(i);
    uv = sheetTexcoord(i);
    world = position;
    gl_Position = sheetProjection(position);
}
