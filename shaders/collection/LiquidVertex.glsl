// The liquids' mesh vertices: the sheet's two baked poses blended and projected.
#ifndef SNOOZLE_COLLECTION_LIQUID_VERTEX_GLSL
#define SNOOZLE_COLLECTION_LIQUID_VERTEX_GLSL

#include "SheetPose.glsl"

layout(location = 0) out vec2 uv;     // the closed pose's screen place; a drop's place on its blob
layout(location = 1) out vec3 world;  // x -1.6 … 1.6, y -1 … 1, z towards the eye

#endif
