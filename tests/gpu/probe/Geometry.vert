#version 450
// Positions from vertex buffer 1 (one vec4 per vertex), moved by vertex buffer 2 (one vec4 per instance).
layout(set = 0, binding = 1, std430) readonly buffer Positions { vec4 positions[]; };
layout(set = 0, binding = 2, std430) readonly buffer Offsets { vec4 offsets[]; };
void main() {
    vec4 p = positions[gl_VertexIndex];
    gl_Position = vec4(p.xy + offsets[gl_InstanceIndex].xy, p.z, 1.0);
}
