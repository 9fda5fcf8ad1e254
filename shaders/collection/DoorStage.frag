#version 450
#extension GL_GOOGLE_include_directive : require
// The gate and blast-door leaves: their paint lit as stone, steel or signal lamp, as their light
// picture says.
#include "Doors.glsl"

layout(set = 2, binding = 6) uniform sampler2D light;
layout(set = 2, binding = 7) uniform sampler2D paint;

void main() {
    vec3 albedo = displayPaint(texture(paint, uv).rgb);
    color = vec4(doorSurface(albedo, texture(light, uv), faceNormal(), uv), 1.0);
}
