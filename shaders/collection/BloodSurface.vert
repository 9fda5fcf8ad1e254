#version 450
#extension GL_GOOGLE_include_directive : require
#include "LiquidVertex.glsl"

// The blood film and its drops; a drop that has left the film falls by its track's drop.
VERTEX_BYTES(4, MeshDrop, fall);

void main() {
    int i = gl_VertexIndex;
    vec3 position = sheetPosition(i);
    // The backdrop stays where it is; everything else falls with its track.
    if (position.z > -0.5) position.y -= fall.drop;
    uv = sheetTexcoord(i);
    world = position;
    gl_Position = sheetProjection(position);
}
