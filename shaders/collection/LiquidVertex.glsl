// The liquids' mesh vertices: two baked poses blended and projected like the studio surface, a
// released drop pulled down by its fall.
#ifndef SNOOZLE_COLLECTION_LIQUID_VERTEX_GLSL
#define SNOOZLE_COLLECTION_LIQUID_VERTEX_GLSL

#include "FrameBytes.glsl"
#include "MeshBytes.glsl"
#include "SurfaceProjection.glsl"

layout(location = 0) out vec2 uv;     // the closed pose's screen place; a drop's place on its blob
layout(location = 1) out vec3 world;  // x -1.6 … 1.6, y -1 … 1, z towards the eye

struct SurfaceVertex {
    vec3 position;
    uint texcoord;  // two 16-bit unorm values
};

VERTEX_BYTES(0, FrameParameters, frame);
VERTEX_BYTES(1, MeshMaterial, mesh);
layout(set = 0, binding = 2, std430) readonly buffer PoseA { SurfaceVertex a[]; };
layout(set = 0, binding = 3, std430) readonly buffer PoseB { SurfaceVertex b[]; };

vec3 posedPosition(int i) { return mix(a[i].position, b[i].position, clamp(mesh.fraction, 0.0, 1.0)); }
vec2 posedTexcoord(int i) { return unpackUnorm2x16(a[i].texcoord); }

#endif
