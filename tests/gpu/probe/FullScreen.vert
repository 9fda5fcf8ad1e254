#version 450
// One triangle covering the target at depth vertexBytes[0].x.
layout(set = 0, binding = 0, std430) readonly buffer Depth { vec4 depth; };
void main() {
    const vec2 corners[3] = vec2[](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    gl_Position = vec4(corners[gl_VertexIndex], depth.x, 1.0);
}
