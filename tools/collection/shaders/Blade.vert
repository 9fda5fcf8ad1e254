#version 450
// One crystal blade per instance: its 4 x 4 vertices span the rectangle of its record
// (min x, min y, max x, max y in normalized device coordinates; the second vec4 is unused).
layout(location = 0) out vec2 uv;

struct Blade {
    vec4 rect;
    vec4 unused;
};

layout(set = 0, binding = 1, std430) readonly buffer Blades { Blade blades[]; };

void main() {
    vec4 rect = blades[gl_InstanceIndex].rect;
    int v = gl_VertexIndex % 16;
    vec2 t = vec2(float(v % 4), float(v / 4)) / 3.0;
    vec2 position = mix(rect.xy, rect.zw, t);
    uv = vec2(position.x * 0.5 + 0.5, 0.5 - position.y * 0.5);
    gl_Position = vec4(position, 0.5, 1.0);
}
