#version 450
#extension GL_GOOGLE_include_directive : require
#include "LiquidVertex.glsl"

// The glossy blood film: drops swell rounder as they gather and stretch long as they fall; the
// film carries slow waves down the glass.
VERTEX_BYTES(4, MeshDrop, fall);
layout(location = 2) out vec2 drop;  // x: 1 on a drop, 0 on the film; y: how far the drop has fallen

void main() {
    int i = gl_VertexIndex;
    vec3 position = sheetPosition(i);
    vec2 place = sheetTexcoord(i);
    drop = vec2(0.0);
    if (position.z > 0.015) {
        // A drop: rounder, and drawn out along its fall.
        vec2 local = place * 2.0 - 1.0;
        position.z = 0.02 + (position.z - 0.02) * 1.5;
        position.y -= fall.drop + max(-local.y, 0.0) * min(fall.drop, 0.2) * 0.3;
        drop = vec2(1.0, fall.drop);
    } else if (position.z > -0.5) {
        float p = clamp(frame.progress, 0.0, 1.0);
        position.z += 0.01 * sin(position.y * 9.0 + position.x * 2.0 - p * 14.0) * sin(3.14159 * p);
        position.y -= fall.drop;
    }
    uv = place;
    world = position;
    gl_Position = sheetProjection(position);
}
