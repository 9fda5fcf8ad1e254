#version 450
// How dark the shadow is: taller parts of the art throw softer shade.
layout(location = 0) in float height;
layout(location = 0) out vec4 color;

void main() {
    float dark = clamp(0.8 - 0.2 * height, 0.2, 0.8);
    color = vec4(dark, dark, dark, 1.0);
}
