#version 450
#extension GL_GOOGLE_include_directive : require
// A regular polygon of `variant` triangles around the centre, radius 0.6: triangle t spans the
// angles t and t + 1 of 2π / variant. A draw of fewer vertices leaves wedges out.
#include "Family.glsl"

layout(location = 0) out vec2 uv;

void main() {
    uint triangle = uint(gl_VertexIndex) / 3u;
    uint corner = uint(gl_VertexIndex) % 3u;
    float count = float(max(variant, 1u));
    vec2 position = vec2(0.0);
    if (corner != 0u) {
        float angle = 6.28318530718 * (float(triangle) + float(corner - 1u)) / count;
        position = 0.6 * vec2(cos(angle), sin(angle));
    }
    uv = vec2(position.x * 0.5 + 0.5, 0.5 - position.y * 0.5);
    gl_Position = vec4(position, 0.5, 1.0);
}
