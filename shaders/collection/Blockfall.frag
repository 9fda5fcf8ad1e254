#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"

// "Blockfall": the screen becomes the well of a falling-block game; coloured pieces drop in one at
// a time, lock onto the stack and fill the well from the bottom up.
const float rows = 14.0;
const vec3 palette[7] = vec3[](vec3(0.1, 0.85, 0.95), vec3(0.98, 0.85, 0.1), vec3(0.7, 0.25, 0.95),
                               vec3(0.25, 0.9, 0.3), vec3(0.95, 0.2, 0.2), vec3(0.2, 0.4, 0.98),
                               vec3(0.98, 0.55, 0.1));

// When the piece that holds the cell locks: pieces are two cells by two, laid in layers.
float lockTime(vec2 piece, float layers) {
    return (piece.y + 0.8 * hash12(piece + 0.5)) / layers * 0.9;
}

vec3 block(vec2 f, vec3 tint) {
    // A bevelled cell: lit top and left edges, shaded bottom and right ones.
    float bevel = 0.14;
    vec3 c = tint * 0.85;
    if (f.y < bevel) c = tint * 1.25;
    else if (f.x < bevel) c = tint * 1.08;
    else if (f.y > 1.0 - bevel) c = tint * 0.55;
    else if (f.x > 1.0 - bevel) c = tint * 0.68;
    return min(c, vec3(1.0));
}

void main() {
    float p = progress();
    float a = aspect();
    float s = clamp(strength(), 0.0, 1.5);
    float columns = floor(rows * a);
    vec2 grid = vec2(columns, rows);
    vec2 g = vec2(uv.x * columns, (1.0 - uv.y) * rows);  // from the bottom
    vec2 cell = floor(g);
    vec2 f = vec2(fract(g.x), 1.0 - fract(g.y));
    float layers = rows / 2.0;

    // The well: the desktop darkens behind a faint grid.
    vec3 c = desktop(uv) * (1.0 - 0.65 * smoothstep(0.0, 0.5, p) * min(s, 1.0));
    float line = max(step(f.x, 0.04), step(f.y, 0.04));
    c = mix(c, vec3(0.25, 0.28, 0.35), line * 0.35 * smoothstep(0.0, 0.3, p));

    // Landed pieces.
    vec2 piece = floor(cell / 2.0);
    float locked = lockTime(piece, layers);
    if (p >= locked) {
        int kind = int(hash12(piece * 3.7) * 7.0);
        c = block(f, palette[kind]);
    } else {
        // The next piece of this pair of columns to lock may be falling through this cell.
        float pair = piece.x;
        for (float layer = 0.0; layer < 8.0; layer += 1.0) {
            vec2 next = vec2(pair, layer);
            float when = lockTime(next, layers);
            if (when <= p) continue;
            float fallStart = when - 0.09;
            if (p < fallStart) break;
            float height = layer * 2.0 + (when - p) / 0.09 * (rows - layer * 2.0 + 2.0);
            float yFromBottom = g.y - height;
            if (yFromBottom >= 0.0 && yFromBottom < 2.0) {
                int kind = int(hash12(next * 3.7) * 7.0);
                c = block(vec2(f.x, 1.0 - fract(yFromBottom)), palette[kind]) * 0.95;
            }
            break;
        }
    }
    color = vec4(c, 1.0);
}
