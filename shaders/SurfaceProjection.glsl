// The projection of the pose-animated surfaces: the screen at z = 0 seen from z = 4, x -1.6 … 1.6
// and y -1 … 1 filling it, with a gentle perspective.
#ifndef SNOOZLE_SURFACE_PROJECTION_GLSL
#define SNOOZLE_SURFACE_PROJECTION_GLSL

const float surfaceHalfWidth = 1.6;
const float surfaceEye = 4.0;

vec4 surfaceClip(vec3 position) {
    float w = surfaceEye - position.z;
    // Depth as a perspective projection gives it (linear in 1/w, so that it interpolates correctly
    // across a triangle), from w = 2.5 (0) to 6.5 (1): layers of paper a hair apart stay apart.
    const float nearW = 2.5, farW = 6.5;
    const float b = 1.0 / (1.0 / farW - 1.0 / nearW);
    const float a = -b / nearW;
    return vec4(position.x / surfaceHalfWidth * surfaceEye, position.y * surfaceEye, a * w + b, w);
}

// Where a point of the scene lands on the screen, origin at the top left.
vec2 surfaceScreenPlace(vec3 position) {
    float s = surfaceEye / (surfaceEye - position.z);
    return vec2(position.x / surfaceHalfWidth * s * 0.5 + 0.5, 0.5 - position.y * s * 0.5);
}

#endif
