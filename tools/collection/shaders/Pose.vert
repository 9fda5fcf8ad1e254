#version 450
// A mesh vertex blended between two poses: 16 bytes per vertex, position in normalized device
// coordinates (x, y, depth) and the texture coordinate as two 16-bit unorm values.
layout(location = 0) out vec2 uv;

struct PoseVertex {
    vec3 position;
    uint texcoord;
};

layout(set = 0, binding = 1, std430) readonly buffer Material { vec4 material; };  // w: pose fraction
layout(set = 0, binding = 2, std430) readonly buffer PoseA { PoseVertex a[]; };
layout(set = 0, binding = 3, std430) readonly buffer PoseB { PoseVertex b[]; };

void main() {
    int i = gl_VertexIndex;
    vec3 position = mix(a[i].position, b[i].position, clamp(material.w, 0.0, 1.0));
    uv = unpackUnorm2x16(a[i].texcoord);
    gl_Position = vec4(position, 1.0);
}
