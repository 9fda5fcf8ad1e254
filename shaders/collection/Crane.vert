#version 450
#extension GL_GOOGLE_include_directive : require
// "Paper Crane", 13 triangles from the vertex index: first a sky far behind, then the desktop as a
// flat sheet cut into a fan of twelve pieces about the middle. The pieces fold, one after another,
// into a crane (body, neck, head, tail, keel, two wings of two facets), which beats its wings and
// flies off towards the top right. Same projection as the mesh styles: the screen at z = 0 seen
// from z = 4, x across -1.6 … 1.6, y up -1 … 1.
#include "FrameBytes.glsl"

layout(location = 0) out vec2 uv;              // the point's place on the flat desktop
layout(location = 1) out vec3 world;
layout(location = 2) flat out vec3 normal;     // the triangle's, towards the eye
layout(location = 3) flat out float piece;     // 0 the sky, 1 … 12 the crane's pieces
layout(location = 4) flat out float folded;    // how far this piece has folded, 0 … 1

VERTEX_BYTES(0, FrameParameters, frame);

const float PI = 3.14159265358979;
const float halfWidth = 1.6;
const float eye = 4.0;

// The fan's corners round the edge of the screen, anticlockwise from the middle of the right edge.
const vec2 rim[12] = vec2[12](vec2(1.6, 0.0), vec2(1.6, 1.0), vec2(0.8, 1.0), vec2(0.0, 1.0), vec2(-0.8, 1.0),
                              vec2(-1.6, 1.0), vec2(-1.6, 0.0), vec2(-1.6, -1.0), vec2(-0.8, -1.0),
                              vec2(0.0, -1.0), vec2(0.8, -1.0), vec2(1.6, -1.0));

// The crane's pieces, x forward, y up, z towards the eye. Wing corners are (x, distance out along
// the wing, side, 1): they swing with the beat; the others are (x, y, z, 0).
const vec4 crane[36] = vec4[36](
    vec4(0.0, 0.12, 0.0, 0), vec4(-0.4, 0.0, 0.0, 0), vec4(0.4, 0.02, 0.0, 0),           // body, top
    vec4(0.0, -0.14, 0.0, 0), vec4(0.4, 0.02, 0.0, 0), vec4(-0.4, 0.0, 0.0, 0),          // body, under
    vec4(0.28, 0.03, 0.012, 0), vec4(0.4, -0.03, 0.012, 0), vec4(0.82, 0.58, 0.012, 0),  // neck
    vec4(0.3, 0.0, -0.012, 0), vec4(0.42, -0.02, -0.012, 0), vec4(0.82, 0.58, -0.012, 0),
    vec4(0.82, 0.58, 0.0, 0), vec4(0.76, 0.52, 0.0, 0), vec4(1.0, 0.45, 0.0, 0),         // head
    vec4(-0.28, 0.03, 0.012, 0), vec4(-0.4, -0.03, 0.012, 0), vec4(-0.88, 0.5, 0.012, 0),  // tail
    vec4(-0.3, 0.0, -0.012, 0), vec4(-0.42, -0.02, -0.012, 0), vec4(-0.88, 0.5, -0.012, 0),
    vec4(0.0, -0.14, 0.02, 0), vec4(-0.2, -0.05, 0.03, 0), vec4(0.2, -0.04, 0.03, 0),     // keel
    vec4(0.2, 0.0, 1.0, 1), vec4(-0.28, 0.0, 1.0, 1), vec4(0.02, 0.9, 1.0, 1),           // near wing
    vec4(-0.28, 0.0, 1.0, 1), vec4(-0.72, 0.95, 1.0, 1), vec4(0.02, 0.9, 1.0, 1),
    vec4(0.2, 0.0, -1.0, 1), vec4(-0.28, 0.0, -1.0, 1), vec4(0.02, 0.9, -1.0, 1),        // far wing
    vec4(-0.28, 0.0, -1.0, 1), vec4(-0.72, 0.95, -1.0, 1), vec4(0.02, 0.9, -1.0, 1));

vec3 turnY(vec3 p, float a) { return vec3(p.x * cos(a) + p.z * sin(a), p.y, -p.x * sin(a) + p.z * cos(a)); }
vec3 turnX(vec3 p, float a) { return vec3(p.x, p.y * cos(a) - p.z * sin(a), p.y * sin(a) + p.z * cos(a)); }

float fold(int k, float p) {
    float start = 0.05 + 0.022 * float(k);
    return smoothstep(start, start + 0.36, p);
}

// Corner `c` of piece `k` (1 … 12) at progress p.
vec3 corner(int k, int c, float p, out vec2 flatPlace) {
    vec2 r = c == 0 ? vec2(0.0) : rim[(k - 1 + (c - 1)) % 12];
    flatPlace = r;
    vec4 q = crane[(k - 1) * 3 + c];
    // The beat: the wings come up as the crane forms and beat faster as it leaves.
    float formed = smoothstep(0.45, 0.7, p);
    float beat = 0.5 + 0.15 * formed + 0.22 * formed * sin(p * 2.0 * PI * 3.0 - 1.6);
    vec3 craned = q.w < 0.5 ? q.xyz : vec3(q.x, 0.08, 0.0) + q.y * vec3(-0.1 * q.y, sin(beat), q.z * cos(beat));
    // Seen three-quarters on, a little from above; it grows smaller and climbs as it flies off.
    float away = smoothstep(0.58, 1.0, p);
    craned = turnX(turnY(craned, -0.3 + 0.15 * away), 0.5);
    vec3 flying = craned * mix(1.25, 0.42, away) + mix(vec3(0.0, -0.1, -0.4), vec3(1.05, 0.62, -1.3), away);
    float f = fold(k, p);
    vec3 sheet = vec3(r, 0.04 * smoothstep(0.0, 0.08, p));
    vec3 at = mix(sheet, flying, f);
    at.z += 0.35 * sin(PI * f);
    return at;
}

void main() {
    float p = clamp(frame.progress, 0.0, 1.0);
    int k = gl_VertexIndex / 3, c = gl_VertexIndex % 3;
    vec3 position;
    if (k == 0) {
        // One triangle over the whole view, far behind.
        const vec2 big[3] = vec2[3](vec2(-6.0, -3.5), vec2(6.0, -3.5), vec2(0.0, 6.0));
        position = vec3(big[c], -2.2);
        vec2 seen = position.xy * eye / (eye - position.z);
        uv = vec2(seen.x / (2.0 * halfWidth) + 0.5, 0.5 - seen.y * 0.5);
        normal = vec3(0.0, 0.0, 1.0);
        folded = 0.0;
    } else {
        vec2 places[3];
        vec3 corners[3];
        for (int i = 0; i < 3; ++i) corners[i] = corner(k, i, p, places[i]);
        position = corners[c];
        uv = vec2(places[c].x / (2.0 * halfWidth) + 0.5, 0.5 - places[c].y * 0.5);
        vec3 n = normalize(cross(corners[1] - corners[0], corners[2] - corners[0]));
        normal = n.z < 0.0 ? -n : n;
        folded = fold(k, p);
    }
    piece = float(k);
    world = position;
    float w = eye - position.z;
    const float nearW = 2.5, farW = 6.5;
    const float b = 1.0 / (1.0 / farW - 1.0 / nearW);
    const float a = -b / nearW;
    gl_Position = vec4(position.x / halfWidth * eye, position.y * eye, a * w + b, w);
}
