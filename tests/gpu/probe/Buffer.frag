#version 450
// Pixel x shows fragment buffer 2 element x (one float per pixel, in red).
layout(set = 1, binding = 2, std430) readonly buffer Values { float values[]; };
layout(location = 0) out vec4 color;
void main() { color = vec4(values[int(gl_FragCoord.x)], 0.0, 0.0, 1.0); }
