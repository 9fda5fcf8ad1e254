#version 450
#extension GL_GOOGLE_include_directive : require
// "Mirror V2": triangular tiles of the desktop flip over and spin; their backs are mirrors that
// reflect one another, so the screen becomes a kaleidoscope of the desktop's middle, which keeps
// turning while the lid closes.
#include "FrameBytes.glsl"

layout(location = 0) in vec2 uv;
layout(location = 1) in vec3 world;
layout(location = 0) out vec4 color;

FRAGMENT_BYTES(0, FrameParameters, frame);
layout(set = 2, binding = 0) uniform sampler2D source;

// The tiles' lattice, as the mesh lays it: corners at (a·side + b·side/2, b·rowHeight).
const float side = 0.62;
const float rowHeight = side * 0.8660254;

vec2 latticeOf(vec2 p) { return vec2((p.x - p.y * 0.5773503) / side, p.y / rowHeight); }
vec2 worldOf(vec2 l) { return vec2((l.x + 0.5 * l.y) * side, l.y * rowHeight); }

// The three mirror colours of the lattice: every tile has one corner of each.
int colourOf(vec2 corner) { return int(mod(corner.x + 2.0 * corner.y, 3.0) + 0.5) % 3; }

// A point of a tile mapped into the middle tile by the mirrors; also its nearness to an edge.
vec2 reflected(vec2 p, out float edge) {
    vec2 l = latticeOf(p);
    vec2 cell = floor(l), f = l - cell;
    vec2 corner[3];
    vec3 w;
    if (f.x + f.y < 1.0) {
        corner[0] = cell, corner[1] = cell + vec2(1, 0), corner[2] = cell + vec2(0, 1);
        w = vec3(1.0 - f.x - f.y, f.x, f.y);
    } else {
        corner[0] = cell + vec2(1, 0), corner[1] = cell + vec2(1, 1), corner[2] = cell + vec2(0, 1);
        w = vec3(1.0 - f.y, f.x + f.y - 1.0, 1.0 - f.x);
    }
    const vec2 base[3] = vec2[3](vec2(0, 0), vec2(1, 0), vec2(0, 1));
    vec2 m = vec2(0.0);
    for (int k = 0; k < 3; ++k) m += w[k] * base[colourOf(corner[k])];
    edge = min(w.x, min(w.y, w.z));
    return worldOf(m);
}

void main() {
    float p = clamp(frame.progress, 0.0, 1.0);
    float s = clamp(frame.strength, 0.0, 2.0);
    vec2 place = vec2((uv.x * 2.0 - 1.0) * 1.6, 1.0 - 2.0 * uv.y);

    vec3 normal = normalize(cross(dFdx(world), dFdy(world)));
    if (normal.z < 0.0) normal = -normal;
    const vec3 light = normalize(vec3(-0.4, 0.55, 1.0));
    float lit = clamp(0.35 + 0.75 * max(dot(normal, light), 0.0) / light.z, 0.0, 1.25);

    // The tiles are wound anticlockwise in the scene, which the flipped projection shows as the back.
    if (!gl_FrontFacing) {
        // The desktop side, shaded as it tilts.
        color = vec4(texture(source, uv).rgb * mix(1.0, lit, min(s, 1.0)), 1.0);
        return;
    }
    // The mirror side: the middle tile's view, enlarged and slowly turning.
    float edge;
    vec2 k = reflected(place, edge);
    const vec2 middle = vec2(0.31, 0.179);
    float turn = 0.9 * p;
    mat2 r = mat2(cos(turn), sin(turn), -sin(turn), cos(turn));
    vec2 seen = r * (k - middle) * 2.3;
    vec2 at = vec2(seen.x / 3.2 + 0.5, 0.5 - seen.y / 2.0);
    vec3 c = texture(source, clamp(at, 0.0, 1.0)).rgb;
    // Silvered glass: a cool cast and a little of the silver's own grey.
    c = mix(c * vec3(0.85, 0.9, 1.0), vec3(0.78, 0.82, 0.9), 0.24);
    // A sweep of light across the glass, a bright bevel and a dark seam at the tile's rim.
    float sweep = exp(-pow((dot(world.xy, vec2(0.62, 0.78)) - mix(-2.4, 2.2, p)) / 0.45, 2.0));
    c += vec3(0.22, 0.24, 0.28) * sweep * s;
    float bevel = 1.0 - smoothstep(0.0, 0.07, edge);
    c = mix(c, vec3(0.92, 0.95, 1.0), bevel * 0.45 * min(s, 1.5));
    c *= 1.0 - 0.6 * (1.0 - smoothstep(0.0, 0.015, edge));
    color = vec4(c * mix(1.0, lit, 0.5), 1.0);
}
