#version 450
// One pass of a radial exposure: the input smeared towards the centre over a span set by the pass.
#extension GL_GOOGLE_include_directive : require
#include "CatalogBytes.glsl"

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
FRAGMENT_BYTES(0, RadialExposure, pass);  // exposure: how far this pass smears, per tap
layout(set = 2, binding = 0) uniform sampler2D image;

void main() {
    vec2 ray = uv - 0.5;
    vec3 sum = vec3(0.0);
    float total = 0.0;
    for (int i = 0; i < 8; ++i) {
        float scale = exp(-pass.exposure * 8.0 * float(i));
        float w = 1.0 - float(i) / 9.0;
        sum += texture(image, 0.5 + ray * scale).rgb * w;
        total += w;
    }
    vec3 c = sum / total;
    if (pass.first > 0.5) c *= pass.brightness;
    color = vec4(c, 1.0);
}
