#version 450
#extension GL_GOOGLE_include_directive : require
#include "WinterScene.glsl"

// A lamp's halo: a square facing the camera around each prop's lamp, sized by its brightness.
layout(location = 0) out vec2 corner;
layout(location = 1) out vec3 light;

VERTEX_BYTES(0, FrameParameters, frame);
layout(set = 0, binding = 1, std430) readonly buffer Props { WinterProp props[]; };

void main() {
    WinterProp prop = props[gl_InstanceIndex];
    int v = gl_VertexIndex % 6;
    corner = vec2(float[6](-1.0, 1.0, -1.0, -1.0, 1.0, 1.0)[v], float[6](-1.0, -1.0, 1.0, 1.0, -1.0, 1.0)[v]);
    float size = 0.05 + 0.1 * prop.lamp.w;
    vec3 at = prop.lamp.xyz + vec3(corner * size, 0.0);
    // Lamps flicker on their cue.
    float flicker = 0.85 + 0.15 * sin(frame.progress * 40.0 + prop.cues.x * 6.0);
    light = prop.tint.rgb * prop.lamp.w * flicker;
    gl_Position = winterProjection(at, frame.aspect);
}
