#version 450
// Integrates the desktop (texture 0) down each column of the output image (texture 1, one thread
// per column, 64 to a group): row 0 is zero, row y + 1 the mean of the desktop's rows 0 … y sampled
// at the output's rows.
layout(local_size_x = 64) in;
layout(set = 1, binding = 0) uniform sampler2D source;
layout(set = 2, binding = 1, rgba32f) uniform writeonly image2D columns;

void main() {
    ivec2 size = imageSize(columns);
    int x = int(gl_GlobalInvocationID.x);
    if (x >= size.x) return;
    float u = (float(x) + 0.5) / float(size.x);
    int rows = max(size.y - 1, 1);
    vec4 sum = vec4(0.0);
    imageStore(columns, ivec2(x, 0), vec4(0.0));
    for (int y = 0; y + 1 < size.y; ++y) {
        sum += textureLod(source, vec2(u, (float(y) + 0.5) / float(rows)), 0.0);
        imageStore(columns, ivec2(x, y + 1), sum / float(y + 1));
    }
}
