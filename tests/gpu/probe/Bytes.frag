#version 450
// The colour given as fragment bytes 0.
layout(set = 1, binding = 0, std430) readonly buffer Params { vec4 params; };
layout(location = 0) out vec4 color;
void main() { color = params; }
