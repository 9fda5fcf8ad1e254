#version 450
#extension GL_GOOGLE_include_directive : require
#include "LiquidMesh.glsl"

// "Blood V2": a dark red film runs down the glass; drops gather at its fingers and fall. The
// film is thick and almost opaque, thinner where it pools out, with a bead along its running edge.
FRAGMENT_BYTES(3, SurfaceHandOff, handoff);
layout(set = 2, binding = 7) uniform sampler2D gloss;  // the studio seen in a glossy ball
layout(set = 2, binding = 8) uniform sampler2D pool;   // the film's slope (rg), thickness (b), clots (a); the flow field under "007"

const vec3 absorption = vec3(1.6, 9.0, 8.0);

// Slope, thickness and clots of the film at its own place.
vec4 filmDetail(vec2 at) {
    if (handoff.handOff != 0u) {
        // Under "007" slot 8 holds the flow field: the film's detail is made here instead.
        float h = fbm(at * vec2(10.0, 3.0), 3);
        float hx = fbm(at * vec2(10.0, 3.0) + vec2(0.02, 0.0), 3), hy = fbm(at * vec2(10.0, 3.0) + vec2(0.0, 0.02), 3);
        return vec4(0.5 + (hx - h) * 8.0, 0.5 + (hy - h) * 8.0, h, 0.0);
    }
    return texture(pool, at);
}

void main() {
    if (onBackdrop()) {
        // What the liquid runs over: the desktop (left to the composite) or the look of "007".
        color = handoff.handOff != 0u ? texture(source, uv) : vec4(0.0);
        return;
    }
    float s = strength();
    vec3 n;
    float thickness;
    vec2 bend;
    if (onDrop()) {
        float h;
        n = dropNormal(uv, h);
        thickness = 1.4 + 2.2 * h;
        bend = -vec2(n.x, -n.y) * 0.05;  // a drop is a lens
    } else {
        vec4 d = filmDetail(uv);
        float bead = smoothstep(0.93, 1.0, uv.y);
        vec2 slope = (d.rg - 0.5) * 2.0;
        n = normalize(vec3(slope * 1.1 - vec2(0.0, 1.4 * bead), 1.0));
        thickness = 1.3 + 0.9 * d.b + 1.6 * bead + 0.5 * d.a;
        bend = vec2(n.x, -n.y) * 0.02;
    }
    thickness *= 0.45 + 0.55 * min(s, 1.0);
    vec3 behind = under(bend);
    vec3 body = behind * exp(-thickness * absorption) + vec3(0.17, 0.004, 0.01) * (1.0 - exp(-thickness * 1.5));
    vec3 shine = reflected(gloss, n) * (0.35 + 0.5 * fresnel(n, 0.05)) * (0.6 + 0.4 * min(s, 1.0));
    color = vec4(toneMap(body + shine), 1.0);
}
