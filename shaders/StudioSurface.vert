#version 450
#extension GL_GOOGLE_include_directive : require
#include "FrameBytes.glsl"
#include "MeshBytes.glsl"
#include "SurfaceProjection.glsl"

// The pose-animated paper sheet: blends two baked poses and projects them with a gentle perspective
// that maps the unfolded sheet exactly onto the screen.
layout(location = 0) out vec2 uv;
layout(location = 1) out vec3 world;

struct SheetVertex {
    vec3 position;  // x across (-1.6 … 1.6), y up (-1 … 1), z towards the eye
    uint texcoord;  // two 16-bit unorm values: the desktop coordinate of this point of the sheet
};

VERTEX_BYTES(0, FrameParameters, frame);
VERTEX_BYTES(1, MeshMaterial, mesh);
layout(set = 0, binding = 2, std430) readonly buffer PoseA { SheetVertex a[]; };
layout(set = 0, binding = 3, std430) readonly buffer PoseB { SheetVertex b[]; };

void main() {
    int i = gl_VertexIndex;
    vec3 position = mix(a[i].position, b[i].position, clamp(mesh.fraction, 0.0, 1.0));
    uv = unpackUnorm2x16(a[i].texcoord);
    world = position;
    gl_Position = surfaceClip(position);
}
