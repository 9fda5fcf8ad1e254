#version 450
layout(set = 1, binding = 0, std430) readonly buffer Parameters {
    vec2 direction;
    float count;
    float unused;
    vec2 taps[];
};
layout(set = 2, binding = 0) uniform sampler2D source;
layout(location = 0) out vec4 color;
void main() {
    vec2 size = vec2(textureSize(source, 0));
    vec2 uv = gl_FragCoord.xy / size;
    vec2 stepUV = direction / size;
    vec4 sum = 0.2 * textureLod(source, uv, 0.0);
    int n = int(count);
    for (int i = 1; i < n; ++i) {
        vec2 offset = stepUV * float(i);
        sum += 0.1 * (textureLod(source, uv + offset, 0.0) + textureLod(source, uv - offset, 0.0));
    }
    color = sum;
}
