#version 450
#extension GL_GOOGLE_include_directive : require
#include "CrystalBytes.glsl"
#include "FrameBytes.glsl"

// One crystal blade per instance: a faceted leaf of 4 rows of 4 vertices, rows along its length
// (base to tip), columns across (edge, spine, spine, edge). It grows out from its base once the
// progress passes its birth.
layout(location = 0) out vec2 uv;
layout(location = 1) out vec2 facet;  // across (-1 … 1), along (0 … 1)
layout(location = 2) out float glint;

struct Blade {
    vec2 base;    // on the screen, 0 … 1, origin top left
    float angle;  // radians, in screen heights with y down
    float size;  // its length
    float width;
    float birth;
    float span;
    float seed;
};

VERTEX_BYTES(0, FrameParameters, frame);
layout(set = 0, binding = 1, std430) readonly buffer Blades { Blade blades[]; };
VERTEX_BYTES(2, CrystalTarget, target);

void main() {
    Blade blade = blades[gl_InstanceIndex];
    int v = gl_VertexIndex % 16;
    int row = v / 4, column = v % 4;
    float along = float(row) / 3.0;
    float across = float[4](-1.0, 0.0, 0.0, 1.0)[column];
    float profile = float[4](0.4, 1.0, 0.7, 0.0)[row];  // narrow at the base, pointed at the tip

    float grown = smoothstep(blade.birth, blade.birth + max(blade.span, 1e-3), clamp(frame.progress, 0.0, 1.0));
    float aspect = max(target.width, 1.0) / max(target.height, 1.0);
    vec2 direction = vec2(cos(blade.angle), sin(blade.angle));
    vec2 side = vec2(-direction.y, direction.x);
    vec2 place = vec2(blade.base.x * aspect, blade.base.y) + direction * along * blade.size * grown +
                 side * across * profile * blade.width * mix(0.5, 1.0, grown);

    uv = vec2(place.x / aspect, place.y);
    facet = vec2(across, along);
    glint = blade.seed;
    gl_Position = vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.5, 1.0);
}
