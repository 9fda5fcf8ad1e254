#version 450
// Writes bytes 0 plus texel (0, 0) of texture 1 into every pixel of storage image 0.
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 0, std430) readonly buffer Params { vec4 params; };
layout(set = 1, binding = 1) uniform sampler2D addend;
layout(set = 2, binding = 0, rgba8) uniform writeonly image2D target;
void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(target)))) return;
    imageStore(target, p, params + texelFetch(addend, ivec2(0), 0));
}
