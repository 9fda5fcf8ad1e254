// The bytes a pose-animated mesh binds for each draw; the same layouts as render/MeshBytes.h.
#ifndef SNOOZLE_MESH_BYTES_GLSL
#define SNOOZLE_MESH_BYTES_GLSL

#include "Bytes.glsl"

// Vertex and fragment bytes 1.
struct MeshMaterial {
    vec3 material;
    float fraction;  // between the two bound poses
};

// Fragment bytes 2.
struct MeshTint {
    vec4 color;
};

// Vertex bytes 4, only for a timing with gravity.
struct MeshDrop {
    float x;
    float drop;
};

#endif
