#version 450
// Red is specialization constant 0 over 255.
layout(constant_id = 0) const uint variant = 0;
layout(location = 0) out vec4 color;
void main() { color = vec4(float(variant) / 255.0, 0.0, 0.0, 1.0); }
