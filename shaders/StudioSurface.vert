#version 450
#extension GL_GOOGLE_include_directive : require
#include "FrameBytes.glsl"
#include "MeshBytes.glsl"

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

const float halfWidth = 1.6;
const float eye = 4.0;

void main() {
    int i = gl_VertexIndex;
    vec3 position = mix(a[i].position, b[i].position, clamp(mesh.fraction, 0.0, 1.0));
    uv = unpackUnorm2x16(a[i].texcoord);
    world = position;
    float w = eye - position.z;
    // Depth as a perspective projection gives it (linear in 1/w, so that it interpolates correctly
    // across a triangle), from w = 2.5 (0) to 6.5 (1): layers of paper a hair apart stay apart.
    const float nearW = 2.5, farW = 6.5;
    const float b = 1.0 / (1.0 / farW - 1.0 / nearW);
    const float a = -b / nearW;
    gl_Position = vec4(position.x / halfWidth * eye, position.y * eye, a * w + b, w);
}
