#version 450
// One direction of a separable Gaussian reaching `radius` texels, normalised over the taps it
// reads. The weights come from the incremental recurrence w(k+1) = w(k) * exp(-(2k + 1) / (2 sigma^2)),
// and each pair of neighbouring texels is read as one bilinear tap on each side.
layout(set = 1, binding = 0, std430) readonly buffer Parameters {
    vec2 direction;
    float sigma;
    float radius;
};
layout(set = 2, binding = 0) uniform sampler2D source;
layout(location = 0) out vec4 color;
void main() {
    vec2 size = vec2(textureSize(source, 0));
    vec2 uv = gl_FragCoord.xy / size;
    vec2 stepUV = direction / size;
    float inverse = 1.0 / (sigma * sigma);
    vec3 g = vec3(1.0, exp(-0.5 * inverse), exp(-inverse));  // w(k), w(k+1) / w(k), step of that ratio
    vec4 sum = textureLod(source, uv, 0.0);
    float total = 1.0;
    g.xy *= g.yz;
    int last = int(radius);
    for (int k = 1; k <= last; k += 2) {
        float a = g.x;
        g.xy *= g.yz;
        float b = k + 1 <= last ? g.x : 0.0;
        g.xy *= g.yz;
        float w = a + b;
        if (w <= 0.0) break;
        vec2 offset = stepUV * (float(k) + b / w);
        sum += w * (textureLod(source, uv + offset, 0.0) + textureLod(source, uv - offset, 0.0));
        total += 2.0 * w;
    }
    color = sum / total;
}
