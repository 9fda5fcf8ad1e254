// The winter stage's scene: posed points of snowy surfaces seen from a camera above the desktop,
// lit by a low sun and the props' lamps. Shared by its vertex and fragment functions.
#ifndef SNOOZLE_COLLECTION_WINTER_SCENE_GLSL
#define SNOOZLE_COLLECTION_WINTER_SCENE_GLSL

#include "FrameBytes.glsl"
#include "WinterBytes.glsl"

// A point of the art: where it rests, and its place on the art's picture (x, y) with its layer
// (z: 0 the ground, higher layers nearer) and how much the pose moves it (w).
struct WinterPoint {
    vec4 rest;
    vec4 surface;
};

const vec3 winterSun = vec3(-0.45, 0.7, 0.55);

// The rest position moved by a pose: x, y, z each a blend of the rest coordinates, the
// deformation's xyz a sway scaled by the point's weight and its w the phase.
vec3 posed(WinterPoint point, WinterPose pose, float time) {
    vec4 r = vec4(point.rest.xyz, 1.0);
    vec3 at = vec3(dot(pose.x, r), dot(pose.y, r), dot(pose.z, r));
    if (dot(pose.x, pose.x) + dot(pose.y, pose.y) + dot(pose.z, pose.z) == 0.0) at = point.rest.xyz;
    return at + pose.deformation.xyz * point.surface.w * sin(time * 1.3 + pose.deformation.w + point.rest.x * 2.0);
}

// The camera: x across, y up, z towards the eye; the screen at z = 0 seen from z = 4.
vec4 winterProjection(vec3 at, float aspect) {
    float w = 4.0 - at.z;
    const float nearW = 1.0, farW = 9.0;
    float b = 1.0 / (1.0 / farW - 1.0 / nearW);
    float a = -b / nearW;
    return vec4(at.x / max(aspect, 1e-3) * 4.0, at.y * 4.0, a * w + b, w);
}

#endif
