#version 450
// Column x of `columns` holds, at row k, the mean linear light of the desktop's first k sampled
// rows of that column (row 0 is zero); the texture has one row more than rows are sampled.
layout(local_size_x = 64) in;
layout(set = 1, binding = 0) uniform sampler2D source;
layout(set = 2, binding = 1, rgba32f) uniform writeonly image2D columns;

vec3 linear(vec3 c) { return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(0.04045, c)); }

void main() {
    ivec2 size = imageSize(columns);
    int x = int(gl_GlobalInvocationID.x);
    if (x >= size.x) return;
    int rows = size.y - 1;
    float u = (float(x) + 0.5) / float(size.x);
    vec3 sum = vec3(0.0);
    imageStore(columns, ivec2(x, 0), vec4(0.0));
    for (int i = 0; i < rows; ++i) {
        sum += linear(texture(source, vec2(u, (float(i) + 0.5) / float(rows))).rgb) / float(rows);
        imageStore(columns, ivec2(x, i + 1), vec4(sum, 1.0));
    }
}
