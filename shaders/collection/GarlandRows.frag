#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"
#include "Weather.glsl"

// "Garland": three strands of glass bulbs drop in from above, swing into place and twinkle in
// shifting colours while the room behind them dims to a warm evening.
// The rows table (buffer 10) holds per frame and strand 17 wire points (x, y, colour, twinkle
// phase) and 6 cords; the cords as they swing now are at bytes 11 (pivot x, y, end x, y). All in a
// 1600 × 1000 space, y down. The glow sequence (6 and 7) adds the bulbs' light to the room.
const vec2 design = vec2(1600.0, 1000.0);
const int wirePoints = 17;

vec4 entry(int i) { return vec4(lamps[4 * i], lamps[4 * i + 1], lamps[4 * i + 2], lamps[4 * i + 3]); }

// The five bulb colours, chosen without an array (arrays indexed per pixel are slow on some GPUs).
vec3 bulbColour(int i) {
    return i == 0 ? vec3(1.0, 0.24, 0.2)
         : i == 1 ? vec3(1.0, 0.72, 0.2)
         : i == 2 ? vec3(0.28, 0.88, 0.4)
         : i == 3 ? vec3(0.26, 0.56, 1.0)
                  : vec3(0.88, 0.34, 1.0);
}

vec3 palette(float index) {
    float f = mod(index, 5.0);
    int i = int(floor(f));
    return mix(bulbColour(i), bulbColour((i + 1) % 5), smoothstep(0.0, 1.0, fract(f)));
}

float segment(vec2 at, vec2 a, vec2 b) {
    vec2 ab = b - a;
    float h = clamp(dot(at - a, ab) / max(dot(ab, ab), 1e-3), 0.0, 1.0);
    return length(at - a - ab * h);
}

// A glass bulb hanging along `down` from its cap at `cap`, lit from within by `light`.
void bulb(vec2 at, vec2 cap, vec2 down, vec2 size, vec3 light, float px, inout vec3 c, inout float cover) {
    vec2 across = vec2(-down.y, down.x);
    vec2 centre = cap + down * size.y;
    vec2 local = vec2(dot(at - centre, across), dot(at - centre, down)) / size;
    float r = length(local);
    float inside = clamp((1.0 - r) * min(size.x, size.y) / (1.2 * px), 0.0, 1.0);
    vec3 glass = light * (0.55 + 0.75 * (1.0 - r * r));
    glass += vec3(1.0) * exp(-dot(local - vec2(-0.35, -0.4), local - vec2(-0.35, -0.4)) / 0.03) * 0.8;
    c = mix(c, glass, inside);
    // The cap.
    vec2 capLocal = vec2(dot(at - cap, across), dot(at - cap, down));
    float capInside = step(abs(capLocal.x), size.x * 0.4 + 0.5 * px) * step(abs(capLocal.y - size.y * 0.05), size.y * 0.18 + 0.5 * px);
    c = mix(c, vec3(0.28, 0.27, 0.24), capInside);
    cover = max(cover, max(inside, capInside));
}

void main() {
    float p = progress();
    float s = clamp(strength(), 0.0, 2.0);
    float time = glowBlock.time;
    vec2 at = uv * design;
    float px = design.y * pixelSize();

    // The table frame at this progress.
    float f = p * 120.0;
    int frame = min(int(f), 119);
    float blend = f - float(frame);

    // The room dims to a warm evening; the bulbs' light fills it.
    float dusk = smoothstep(0.0, 0.9, p);
    vec3 room = vec3(0.3, 0.17, 0.16) * (0.85 + 0.3 * (1.0 - uv.y));
    vec3 c = mix(desktop(uv), room, 0.85 * dusk * min(0.6 + 0.4 * s, 1.0));
    vec3 halo = vec3(0.0);
    float cover = 0.0;

    for (int strand = 0; strand < 3; ++strand) {
        int base = frame * 69 + strand * 23;
        vec4 first = mix(entry(base), entry(base + 69), blend);
        vec4 last = mix(entry(base + 16), entry(base + 85), blend);
        float middle = mix(entry(base + 8).y, entry(base + 77).y, blend);
        // A strand sags between its ends: far above or below its ends and middle (and the cords
        // hanging from it) it neither shows nor lights much.
        if (at.y < min(min(first.y, last.y), middle) - 160.0 || at.y > max(max(first.y, last.y), middle) + 320.0) continue;
        // The wire points run left to right about a bulb's spacing apart: only the few nearest this
        // pixel can reach it.
        int nearest = int(round(clamp((at.x - first.x) / max(last.x - first.x, 1.0), 0.0, 1.0) * float(wirePoints - 1)));
        int from = max(nearest - 2, 0), to = min(nearest + 2, wirePoints - 1);
        // One walk along the nearby wire: its distance, and its bulbs drawn apart to go over it.
        float wire = 1e4;
        vec3 bulbs = vec3(0.0);
        float bulbCover = 0.0;
        vec4 previous = vec4(0.0);
        for (int k = from; k <= to; ++k) {
            vec4 point = mix(entry(base + k), entry(base + 69 + k), blend);
            if (k > from) wire = min(wire, segment(at, previous.xy, point.xy));
            previous = point;
            if (k == 0 || k == wirePoints - 1 || dot(at - point.xy, at - point.xy) > 40000.0) continue;
            float level = 0.6 + 0.4 * sin(time * (2.3 + 2.0 * fract(point.w)) + point.w * 5.0);
            vec3 light = palette(point.z + time * 0.35) * (0.55 + 0.65 * level * min(s, 1.2));
            if (length(at - point.xy) < 90.0) bulb(at, point.xy, vec2(0.0, 1.0), vec2(14.0, 19.0), light, px, bulbs, bulbCover);
            halo += light * level * exp(-dot(at - point.xy, at - point.xy) / 3600.0);
        }
        // The cords as they swing now.
        for (int i = 0; i < 6; ++i) {
            vec4 row = garlandRows[strand * 6 + i];
            wire = min(wire, segment(at, row.xy, row.zw));
        }
        float width = max(2.5, 0.7 * px);
        c = mix(c, vec3(0.1, 0.13, 0.09), clamp((width - wire) / (1.2 * px) + 0.5, 0.0, 1.0));
        c = c * (1.0 - bulbCover) + bulbs;  // the bulbs are premultiplied by their cover
        cover = max(cover, bulbCover);

        // The bulbs at the cords' ends; their colour and rhythm are those of the wire point they
        // hang from.
        for (int i = 0; i < 6; ++i) {
            vec4 row = garlandRows[strand * 6 + i];
            if (dot(at - row.zw, at - row.zw) > 62500.0) continue;  // beyond its light
            int k = i < 3 ? 2 + 2 * i : 4 + 2 * i;  // wire points 2, 4, 6, 10, 12, 14
            float phase = float(k * 7 + strand * 3) * 0.61 + 2.0;
            float level = 0.6 + 0.4 * sin(time * (1.7 + 1.5 * fract(phase)) + phase * 3.0);
            vec3 light = palette(float((k * 3 + strand * 2) % 5) + 2.0 + time * 0.35) * (0.55 + 0.65 * level * min(s, 1.2));
            vec2 down = normalize(row.zw - row.xy + vec2(0.0, 1e-3));
            if (length(at - row.zw) < 120.0) bulb(at, row.zw, down, vec2(21.0, 28.0), light, px, c, cover);
            halo += 1.4 * light * level * exp(-dot(at - row.zw - down * 28.0, at - row.zw - down * 28.0) / 6400.0);
        }
    }
    // The bulbs' light on the room, and the glow sequence over it.
    float lit = smoothstep(0.05, 0.4, p);
    c += (halo * 0.45 + glowPlate(uv).rgb * 0.5) * lit * s * (1.0 - 0.6 * cover);
    color = vec4(c, 1.0);
}
