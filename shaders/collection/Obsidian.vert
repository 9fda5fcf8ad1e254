#version 450
#extension GL_GOOGLE_include_directive : require
#include "LiquidVertex.glsl"

// The obsidian membranes on the venom tendrils: each tendril is a grid of 21 rows along it and 5
// columns across it; the membrane bulges towards the eye along its middle and stretches thin at
// its edges.
layout(location = 2) out vec2 strand;  // x: along the tendril, 0 at its root, 1 at its tip; y: across, -1 … 1

const int rowsAlong = 21, columnsAcross = 5;

void main() {
    int i = gl_VertexIndex;
    int cell = i % (rowsAlong * columnsAcross);
    strand = vec2(float(cell / columnsAcross) / float(rowsAlong - 1),
                  2.0 * float(cell % columnsAcross) / float(columnsAcross - 1) - 1.0);
    vec3 position = sheetPosition(i);
    float p = clamp(frame.progress, 0.0, 1.0);
    float s = clamp(frame.strength, 0.0, 1.0);
    // While the tendrils reach, their membranes stretch wide sideways; closed, the film is whole.
    vec2 toward = length(position.xy) > 1e-4 ? normalize(position.xy) : vec2(0.0, 1.0);
    float stretch = 0.09 * (0.4 + 0.6 * s) * (1.0 - 0.5 * strand.x) * smoothstep(0.0, 0.25, p) * (1.0 - smoothstep(0.7, 1.0, p));
    position.xy += vec2(-toward.y, toward.x) * strand.y * stretch;
    // Thick in the middle of a strand; the bulge eases as the film closes into one sheet.
    position.z += 0.05 * (1.0 - strand.y * strand.y) * (1.0 - 0.6 * smoothstep(0.6, 1.0, p)) * (1.0 - strand.x * 0.5);
    uv = sheetTexcoord(i);
    world = position;
    gl_Position = sheetProjection(position);
}
