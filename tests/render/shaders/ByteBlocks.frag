#version 450
#extension GL_GOOGLE_include_directive : require
#include "FrameBytes.glsl"
#include "IncludedBytes.glsl"
#include "MeshBytes.glsl"

// Every block of the render passes, laid out as a pass would bind it.
layout(location = 0) out vec4 color;

FRAGMENT_BYTES(0, FrameParameters, frame);
FRAGMENT_BYTES(1, FoldParameters, fold);
FRAGMENT_BYTES(2, EffectTiming, timing);
FRAGMENT_BYTES(3, CompositeOffset, offset);
FRAGMENT_BYTES(4, CompositeMode, composite);
FRAGMENT_BYTES(6, MeshMaterial, mesh);
FRAGMENT_BYTES(7, MeshTint, tint);
VERTEX_BYTES(8, MeshDrop, drop);
FRAGMENT_CROSSINGS(5);

void main() { color = vec4(frame.progress, timing.elapsed, crossings[0], 1.0); }
