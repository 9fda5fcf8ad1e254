#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"

// "Minecraft": rows of pistons at both edges push two doors of pixelated cobblestone in from the
// sides until they meet in the middle.
const float blocksHigh = 5.0;
const float texels = 16.0;

// Cobblestone: a blocky grey pattern of stones and dark mortar, 16 × 16 texels to a block.
vec3 cobble(vec2 texel, vec2 block) {
    vec2 id;
    vec3 stone = cells((texel + block * 16.0) / 4.5, id);
    float mortar = step(stone.z, 0.16);
    float tone = 0.42 + 0.2 * hash12(id) + 0.04 * hash12(texel + block * 31.0);
    // Each block's own edge is a little darker, so the grid of blocks shows.
    float edge = step(texel.x, 0.5) + step(14.5, texel.x) + step(texel.y, 0.5) + step(14.5, texel.y);
    return vec3(tone) * (1.0 - 0.5 * mortar) * (1.0 - 0.18 * min(edge, 1.0));
}

// Piston head: planks of wood with a darker border.
vec3 planks(vec2 texel) {
    float plank = floor(texel.y / 4.0);
    float grain = hash12(vec2(floor(texel.x / 3.0), plank)) * 0.12 + hash12(texel) * 0.06;
    vec3 wood = vec3(0.62, 0.47, 0.28) * (0.85 + grain) * (mod(texel.y, 4.0) < 1.0 ? 0.75 : 1.0);
    float border = step(texel.x, 0.5) + step(15.5, texel.x) + step(texel.y, 0.5) + step(15.5, texel.y);
    return mix(wood, vec3(0.38, 0.28, 0.16), min(border, 1.0));
}

void main() {
    float p = progress();
    float a = aspect();
    float s = clamp(strength(), 0.0, 1.5);
    float block = 1.0 / blocksHigh;          // in screen heights
    vec2 q = vec2(uv.x * a, uv.y);
    // Snap to texels for the pixel-art look.
    vec2 texelPos = floor(q / block * texels);
    vec2 blockId = floor(texelPos / texels);
    vec2 texel = mod(texelPos, texels);

    float middle = 0.5 * a;
    float push = smoothstep(0.05, 0.95, p);
    // The piston bases fill the block at each edge; the doors start hidden behind them and end one
    // block further in, on the pistons' extended shafts.
    float doorWidth = middle - 2.0 * block;
    float inner = mix(block, middle, push);
    float mirrored = uv.x < 0.5 ? q.x : a - q.x;
    vec3 c = desktop(uv) * (1.0 - 0.5 * push * min(s, 1.0));

    float outer = inner - doorWidth;
    float base = block * smoothstep(0.0, 0.08, p);
    if (mirrored < inner && mirrored > outer) {
        vec2 t = vec2(mod((mirrored - inner) / block * texels, texels), texel.y);
        vec3 stone = cobble(floor(t), vec2(floor((mirrored - inner) / block), blockId.y) + (uv.x < 0.5 ? 0.0 : 40.0));
        // The door's leading edge catches the light.
        stone *= mirrored > inner - block * 0.06 ? 1.35 : 1.0;
        c = stone;
    } else if (mirrored <= outer && mirrored > base) {
        // Between the base and the door: the piston shaft in the middle of each block row, and the head.
        float row = fract(q.y / block);
        float shaft = step(abs(row - 0.5), 0.16);
        float head = step(outer - block * 0.25, mirrored);
        float shaftShade = 0.8 + 0.3 * (1.0 - abs(row - 0.5) / 0.16);
        vec3 iron = vec3(0.62, 0.6, 0.58) * shaftShade * (0.9 + 0.1 * hash12(texelPos));
        if (head > 0.5) c = planks(texel);
        else c = mix(c, iron, shaft);
    }
    if (mirrored <= base) {
        // The piston base: grey stone with a wooden face.
        vec3 housing = cobble(texel, blockId + 90.0) * 1.15;
        housing = mix(housing, planks(texel) * 0.9, step(12.0, uv.x < 0.5 ? texel.x : 15.0 - texel.x));
        c = housing;
    }
    // The seam where the doors meet.
    c *= 1.0 - 0.5 * exp(-pow((q.x - middle) / 0.004, 2.0)) * step(0.97, push);
    color = vec4(c, 1.0);
}
