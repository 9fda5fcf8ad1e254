#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"

// "Telemetry": floating glass windows open one after another over the desktop, each filled with
// columns of luminous, changing numbers, until the room is full of them.
// The segments of the digits 0-9, four to a word (an indexed constant array is slow on some GPUs).
uint segmentsOf(int value) {
    int v = clamp(value, 0, 9);
    uint word = v < 4 ? 0x4F5B063Fu : v < 8 ? 0x077D6D66u : 0x00006F7Fu;
    return (word >> (8u * uint(v & 3))) & 0x7Fu;
}

// A seven-segment digit in a cell of 0..1.
float digit(vec2 f, int value) {
    uint bits = segmentsOf(value);
    vec2 g = (f - vec2(0.2, 0.1)) / vec2(0.6, 0.8);  // the digit's own box
    if (any(lessThan(g, vec2(-0.1))) || any(greaterThan(g, vec2(1.1)))) return 0.0;
    const float w = 0.12;
    float on = 0.0;
    // a top, b top right, c bottom right, d bottom, e bottom left, f top left, g middle
    on = max(on, float((bits >> 0) & 1u) * step(abs(g.y - 0.0), w) * step(abs(g.x - 0.5), 0.4));
    on = max(on, float((bits >> 1) & 1u) * step(abs(g.x - 1.0), w) * step(abs(g.y - 0.25), 0.22));
    on = max(on, float((bits >> 2) & 1u) * step(abs(g.x - 1.0), w) * step(abs(g.y - 0.75), 0.22));
    on = max(on, float((bits >> 3) & 1u) * step(abs(g.y - 1.0), w) * step(abs(g.x - 0.5), 0.4));
    on = max(on, float((bits >> 4) & 1u) * step(abs(g.x - 0.0), w) * step(abs(g.y - 0.75), 0.22));
    on = max(on, float((bits >> 5) & 1u) * step(abs(g.x - 0.0), w) * step(abs(g.y - 0.25), 0.22));
    on = max(on, float((bits >> 6) & 1u) * step(abs(g.y - 0.5), w) * step(abs(g.x - 0.5), 0.4));
    return on;
}

// Numbers in rows and columns, each cell a digit that changes now and then.
float numbers(vec2 local, vec2 cells, float seed, float t) {
    vec2 cell = floor(local * cells);
    vec2 f = fract(local * cells);
    float change = floor(t * (0.5 + hash12(cell + seed)) * 2.0);
    int value = int(hash12(cell * 1.3 + seed + change) * 10.0);
    float blank = step(0.18, hash12(cell.yx + seed * 2.0));
    return digit(f, value) * blank;
}

void main() {
    float p = progress();
    float a = aspect();
    float t = motionTime();
    float s = clamp(strength(), 0.0, 1.5);
    vec2 q = vec2(uv.x * a, uv.y);
    vec3 c = desktop(uv) * (1.0 - 0.55 * smoothstep(0.0, 0.7, p) * min(s, 1.0));
    c = mix(c, c * vec3(0.6, 0.8, 1.0), smoothstep(0.0, 0.7, p) * 0.5);

    // The room behind the windows fills with faint numbers at the end.
    float room = smoothstep(0.6, 1.0, p);
    if (room > 0.0) {
        float far = numbers(q * 0.9, vec2(42.0, 30.0), 99.0, t);
        c = mix(c, vec3(0.03, 0.12, 0.26) + vec3(0.15, 0.5, 0.7) * far * 0.6, room);
    }

    const int windows = 16;
    for (int i = 0; i < windows; ++i) {
        float fi = float(i);
        float opens = fi / float(windows) * 0.78;
        float grow = smoothstep(opens, opens + 0.12, p);
        if (grow <= 0.0) continue;
        vec2 centre = vec2(hash11(fi * 3.1 + 0.2) * a, 0.12 + hash11(fi * 7.3 + 0.9) * 0.76);
        vec2 size = vec2(0.18 + 0.22 * hash11(fi + 4.0), 0.12 + 0.16 * hash11(fi + 9.0)) * (0.6 + 0.4 * grow);
        // Each window drifts a little as it floats.
        centre += vec2(sin(t * 0.3 + fi), cos(t * 0.25 + fi * 1.7)) * 0.01;
        vec2 local = q - centre;
        float box = sdRoundBox(local, size * grow, 0.01);
        float body = fill(box) * grow;
        if (body <= 0.0 && box > 0.05) continue;
        vec2 inner = (local / max(size * grow, vec2(1e-3))) * 0.5 + 0.5;
        float lit = numbers(inner, vec2(floor(size.x * 40.0), floor(size.y * 28.0)), fi, t) * step(0.16, 1.0 - inner.y);
        vec3 glass = mix(vec3(0.05, 0.2, 0.3), vec3(0.03, 0.1, 0.2), inner.y) + vec3(0.3, 0.85, 1.0) * lit * 0.9 * s;
        float titleBar = step(inner.y, 0.1);
        glass = mix(glass, vec3(0.12, 0.3, 0.4), titleBar);
        float frame = exp(-pow(box / 0.0025, 2.0));
        c = mix(c, glass, body * 0.92);
        c += vec3(0.3, 0.8, 1.0) * frame * grow * 0.6 * s;
    }
    color = vec4(c, 1.0);
}
