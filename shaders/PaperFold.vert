#version 450
#extension GL_GOOGLE_include_directive : require
#include "Common.glsl"
#include "FrameBytes.glsl"

// The flat origami sheet: eight strips of the desktop folding up like a fan, 48 vertices.
layout(location = 0) out vec2 uv;
layout(location = 1) out float shade;

VERTEX_BYTES(0, FrameParameters, frame);

const int strips = 8;

void main() {
    float p = clamp(frame.progress, 0.0, 1.0);
    int strip = gl_VertexIndex / 6;
    int corner = gl_VertexIndex % 6;
    // Two triangles per strip: (0,0) (1,0) (0,1) and (1,0) (1,1) (0,1).
    const vec2 corners[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(1, 0), vec2(1, 1), vec2(0, 1));
    vec2 c = corners[corner];

    float angle = radians(84.0) * smoothstep(0.0, 0.85, p);
    float width = 2.0 / float(strips) * cos(angle);
    float left = -float(strips) * width * 0.5;
    float x = left + (float(strip) + c.x) * width;
    // Ridges (odd edges) stand nearer the eye than valleys.
    int edge = strip + int(c.x);
    float ridge = (edge % 2 == 1) ? 1.0 : 0.0;
    float lift = sin(angle) * (2.0 / float(strips)) * ridge;
    float perspective = 1.0 + 0.35 * lift;
    float shrink = 1.0 - 0.45 * smoothstep(0.6, 1.0, p);
    float y = (1.0 - 2.0 * c.y) * perspective * shrink;

    uv = vec2((float(strip) + c.x) / float(strips), c.y);
    // Strips facing left catch the light; those facing right fall into shadow.
    shade = (strip % 2 == 0) ? 1.0 - 0.08 * sin(angle) : 1.0 - 0.55 * sin(angle);
    gl_Position = vec4(x * shrink, y, 0.5, 1.0);
}
