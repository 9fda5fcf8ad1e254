#version 450
#extension GL_GOOGLE_include_directive : require
#include "FrameBytes.glsl"
#include "MeshBytes.glsl"

// The ball panels: two baked poses blended and seen from the eye at z = 4, the shut panels exactly
// on the screen. Passes on the closed place of each point and where it is in the scene.
layout(location = 0) out vec2 uv;
layout(location = 1) out vec3 world;

struct PanelVertex {
    vec3 position;  // x across (-1.6 … 1.6), y up (-1 … 1), z towards the eye
    uint texcoord;  // two 16-bit unorm values: the screen place of this point when shut
};

VERTEX_BYTES(0, FrameParameters, frame);
VERTEX_BYTES(1, MeshMaterial, mesh);
layout(set = 0, binding = 2, std430) readonly buffer PoseA { PanelVertex a[]; };
layout(set = 0, binding = 3, std430) readonly buffer PoseB { PanelVertex b[]; };

const float halfWidth = 1.6;
const float eye = 4.0;

void main() {
    int i = gl_VertexIndex;
    vec3 position = mix(a[i].position, b[i].position, clamp(mesh.fraction, 0.0, 1.0));
    uv = unpackUnorm2x16(a[i].texcoord);
    world = position;
    float w = eye - position.z;
    // Depth linear in 1/w from w = 2.5 (0) to 6.5 (1), as a perspective projection gives it.
    const float nearW = 2.5, farW = 6.5;
    const float depthB = 1.0 / (1.0 / farW - 1.0 / nearW);
    const float depthA = -depthB / nearW;
    gl_Position = vec4(position.x / halfWidth * eye, position.y * eye, depthA * w + depthB, w);
}
