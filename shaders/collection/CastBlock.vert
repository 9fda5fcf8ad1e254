#version 450
#extension GL_GOOGLE_include_directive : require
#include "FrameBytes.glsl"
#include "MeshBytes.glsl"

// Cast toy blocks: blends the two baked poses around the progress and projects them like the other
// mesh styles. The lowest three bits of a vertex's u name its piece's colour (0 … 7); they move the
// point by less than a pixel.
layout(location = 0) out vec2 uv;
layout(location = 1) out vec3 world;
layout(location = 2) flat out uint colour;

struct BlockVertex {
    vec3 position;  // x across (-1.6 … 1.6), y up (-1 … 1), z towards the eye
    uint texcoord;  // two 16-bit unorm values: the point's place on the screen once the wall is built
};

VERTEX_BYTES(0, FrameParameters, frame);
VERTEX_BYTES(1, MeshMaterial, mesh);
layout(set = 0, binding = 2, std430) readonly buffer PoseA { BlockVertex a[]; };
layout(set = 0, binding = 3, std430) readonly buffer PoseB { BlockVertex b[]; };
VERTEX_BYTES(4, EffectTiming, timing);
VERTEX_CROSSINGS(5);  // brick phases or crossing history; -1 without a clock

const float halfWidth = 1.6;
const float eye = 4.0;

void main() {
    int i = gl_VertexIndex;
    vec3 position = mix(a[i].position, b[i].position, clamp(mesh.fraction, 0.0, 1.0));
    uv = unpackUnorm2x16(a[i].texcoord);
    colour = a[i].texcoord & 7u;
    world = position;
    float w = eye - position.z;
    const float nearW = 2.5, farW = 6.5;
    const float B = 1.0 / (1.0 / farW - 1.0 / nearW);
    const float A = -B / nearW;
    gl_Position = vec4(position.x / halfWidth * eye, position.y * eye, A * w + B, w);
}
