#version 450
// Blocks whose layouts differ from the C++ structs of the same names (a moved member, a wider
// member, another scalar type) and a buffer of loose members.
layout(location = 0) out vec4 color;

struct FrameParameters {
    float strength;
    float progress;
    float velocity;
    float aspect;
};
struct MeshMaterial {
    vec4 material;
    float fraction;
};
struct CompositeMode {
    uint mode;
};
layout(set = 1, binding = 0, std430) readonly buffer A { FrameParameters frame; };
layout(set = 1, binding = 1, std430) readonly buffer B { MeshMaterial mesh; };
layout(set = 1, binding = 2, std430) readonly buffer C { CompositeMode composite; };
layout(set = 1, binding = 3, std430) readonly buffer D { vec4 params; };

void main() { color = vec4(frame.progress); }
