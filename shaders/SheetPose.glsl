// The pose-animated sheet's vertices and its projection: two baked poses blended, seen with a gentle
// perspective that maps the flat, shut sheet exactly onto the screen.
#ifndef SNOOZLE_SHEET_POSE_GLSL
#define SNOOZLE_SHEET_POSE_GLSL

#include "FrameBytes.glsl"
#include "MeshBytes.glsl"

struct SheetVertex {
    vec3 position;  // x across (-1.6 … 1.6), y up (-1 … 1), z towards the eye
    uint texcoord;  // two 16-bit unorm values: the desktop coordinate of this point of the sheet
};

VERTEX_BYTES(0, FrameParameters, frame);
VERTEX_BYTES(1, MeshMaterial, mesh);
layout(set = 0, binding = 2, std430) readonly buffer PoseA { SheetVertex a[]; };
layout(set = 0, binding = 3, std430) readonly buffer PoseB { SheetVertex b[]; };

const float halfWidth = 1.6;
const float eye = 4.0;

vec3 sheetPosition(int i) { return mix(a[i].position, b[i].position, clamp(mesh.fraction, 0.0, 1.0)); }
vec2 sheetTexcoord(int i) { return unpackUnorm2x16(a[i].texcoord); }

vec4 sheetProjection(vec3 position) {
    float w = eye - position.z;
    // Depth as a perspective projection gives it (linear in 1/w, so that it interpolates correctly
    // across a triangle), from w = 2.5 (0) to 6.5 (1): layers of paper a hair apart stay apart.
    const float nearW = 2.5, farW = 6.5;
    const float offset = 1.0 / (1.0 / farW - 1.0 / nearW);
    const float scale = -offset / nearW;
    return vec4(position.x / halfWidth * eye, position.y * eye, scale * w + offset, w);
}

#endif
