// Declares inline bytes of a pass as one struct: VERTEX_BYTES(4, EffectTiming, timing); reads
// `timing.elapsed`. Vertex bytes are set 0, fragment bytes set 1 (std430), at binding = index.
#ifndef SNOOZLE_BYTES_GLSL
#define SNOOZLE_BYTES_GLSL

#define VERTEX_BYTES(index, Type, name) \
    layout(set = 0, binding = index, std430) readonly buffer Type##Vertex##index { Type name; }
#define FRAGMENT_BYTES(index, Type, name) \
    layout(set = 1, binding = index, std430) readonly buffer Type##Fragment##index { Type name; }

#endif
