#version 450
// One pass of a radial exposure: the input smeared towards the centre over a span set by the pass.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
layout(set = 1, binding = 0, std430) readonly buffer Pass { vec4 pass; };  // span, first pass, gain, amount
layout(set = 2, binding = 0) uniform sampler2D image;

void main() {
    vec2 ray = uv - 0.5;
    vec3 sum = vec3(0.0);
    float total = 0.0;
    for (int i = 0; i < 8; ++i) {
        float scale = exp(-pass.x * 8.0 * float(i));
        float w = 1.0 - float(i) / 9.0;
        sum += texture(image, 0.5 + ray * scale).rgb * w;
        total += w;
    }
    vec3 c = sum / total;
    if (pass.y > 0.5) c *= pass.z;
    color = vec4(c, 1.0);
}
