#version 450
// One value from each of fragment bytes 0, 4 and 5 (its last float) and fragment buffer 7.
layout(set = 1, binding = 0, std430) readonly buffer Params { vec4 params; };
layout(set = 1, binding = 4, std430) readonly buffer Timing { vec4 timing; };
layout(set = 1, binding = 5, std430) readonly buffer History { float crossings[]; };
layout(set = 1, binding = 7, std430) readonly buffer Extra { vec4 extra; };
layout(location = 0) out vec4 color;
void main() { color = vec4(params.x, timing.y, crossings[crossings.length() - 1], extra.w); }
