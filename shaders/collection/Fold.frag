#version 450
#extension GL_GOOGLE_include_directive : require
// The generic fold of the collection: the built-in fold (and its "Duo") with a look for every
// further mode. IncludedFold.glsl is the built-in fold fragment with its main renamed.
#include "IncludedFold.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"

const int modeShade = 1, modeFrost = 4, modeBloom = 5, modeWarp = 6, modeCredits = 7, modePrism = 8, modeDissolve = 9;

// The blurred desktop between the sharp source (0) and the widest level (4).
vec3 blurred(vec2 at, float level) {
    level = clamp(level, 0.0, 4.0);
    vec3 a = texture(source, at).rgb, b = texture(level1, at).rgb, c = texture(level2, at).rgb;
    vec3 d = texture(level3, at).rgb, e = texture(level4, at).rgb;
    if (level < 1.0) return mix(a, b, level);
    if (level < 2.0) return mix(b, c, level - 1.0);
    if (level < 3.0) return mix(c, d, level - 2.0);
    return mix(d, e, level - 3.0);
}

// "Shade": the desktop tilts back on the hinge at the bottom edge and sinks into the dark.
vec3 shade(vec2 at, float p, float s, float a) {
    float angle = smoothstep(0.0, 1.0, p) * 1.45;
    float cs = cos(angle), sn = sin(angle);
    const float eye = 2.2;
    // The screen point's height above the hinge and the plane point that projects there.
    vec2 c = vec2((at.x - 0.5) * a, 1.0 - at.y);
    float below = eye * cs - c.y * sn;
    float h = c.y * eye / max(below, 1e-4);
    float depth = eye / (eye + h * sn);
    vec2 plane = vec2(c.x / depth / a + 0.5, 1.0 - h);
    float inside = step(0.0, below) * fill(h - 1.0) * fill(abs(plane.x - 0.5) - 0.5);
    float light = mix(1.0, 0.12, smoothstep(0.0, 1.0, p) * clamp(s, 0.0, 1.5)) * (1.0 - 0.55 * h * sn);
    vec3 lit = texture(source, plane).rgb * light * (1.0 - smoothstep(0.8, 1.0, p));
    // A faint reflection of the screen's light on the floor in front of the hinge.
    return lit * inside;
}

// "Frost": frosted glass condenses over the desktop; the picture behind it blurs and pales.
vec3 frost(vec2 at, float p, float s, float a) {
    vec2 q = vec2(at.x * a, at.y);
    float grain = fbm(q * 28.0, 4);
    float fine = valueNoise(q * 160.0);
    float patches = fbm(q * 3.0 + 2.0, 4);
    // The frost condenses from the edges and in patches.
    float edge = min(min(at.x, 1.0 - at.x) * a, min(at.y, 1.0 - at.y));
    float arrive = mix(patches, 1.0 - smoothstep(0.0, 0.5, edge), 0.55);
    float cover = smoothstep(arrive - 0.25, arrive + 0.05, p * 1.25);
    vec2 bend = (vec2(grain, fbm(q * 28.0 + 7.0, 4)) - 0.5) * 0.03 * cover;
    vec3 behind = blurred(at + bend, cover * 4.0);
    vec3 pale = mix(vec3(0.78, 0.84, 0.9), vec3(0.93, 0.96, 1.0), grain) * (0.97 + 0.03 * fine);
    float frosting = cover * (0.25 + 0.3 * p) * clamp(s, 0.0, 1.5);
    vec3 c = mix(behind * vec3(0.92, 0.97, 1.05), pale * (0.75 + 0.35 * luminance(behind)), clamp(frosting, 0.0, 1.0));
    c += vec3(0.9, 0.95, 1.0) * smoothstep(0.85, 1.0, fine) * cover * 0.06;
    return c * mix(1.0, 0.8, smoothstep(0.85, 1.0, p));
}

// "Bloom": soft petals open from the centre in layers until they fill the screen.
vec3 bloom(vec2 at, float p, float s, float a) {
    vec2 c = centred(at, a);
    float r = length(c);
    float angle = atan(c.y, c.x);
    vec3 back = blurred(at, p * 4.0) * mix(1.0, 0.35, p);
    vec3 result = back;
    for (int layer = 0; layer < 4; ++layer) {
        float fl = float(layer);
        float open = smoothstep(0.05 + fl * 0.12, 0.75 + fl * 0.08, p);
        float petals = 5.0 + fl;
        float turn = fl * 0.6 + open * 0.4;
        float shape = pow(abs(cos((angle + turn) * petals * 0.5)), 0.6);
        float reach = open * (1.15 - fl * 0.12) * (0.55 + 0.45 * shape);
        float d = r - reach;
        float inside = fill(d) * step(0.001, open);
        float veins = 0.85 + 0.15 * cos((angle + turn) * petals * 6.0);
        float tone = clamp(r / max(reach, 1e-3), 0.0, 1.0);
        vec3 petal = mix(vec3(1.0, 0.86, 0.9), vec3(0.93, 0.42, 0.6) - fl * vec3(0.08, 0.05, 0.0), tone) * veins;
        petal *= 0.75 + 0.35 * smoothstep(0.0, -0.08, d);  // petal tips in soft light
        result = mix(result, petal, inside * clamp(s, 0.0, 1.0));
        result *= 1.0 - 0.25 * exp(-pow(d / 0.02, 2.0)) * step(0.001, open);  // the shadow along each rim
    }
    float heart = fill(r - 0.05 * smoothstep(0.2, 0.6, p));
    return mix(result, vec3(1.0, 0.85, 0.35), heart);
}

// "Warp": the desktop twists into a spiral that drains into the hinge at the bottom centre.
vec3 warp(vec2 at, float p, float s, float a) {
    vec2 hinge = vec2(0.5 * a, 1.0);
    vec2 c = vec2(at.x * a, at.y) - hinge;
    float r = length(c);
    float twist = smoothstep(0.0, 1.0, p) * 3.5 * clamp(s, 0.0, 1.5) / (0.3 + r * 1.4);
    float pull = 1.0 + 1.6 * p * p;
    vec2 q = rotation(twist) * c * pull + hinge;
    vec2 from = vec2(q.x / a, q.y);
    vec3 d = blurred(from, p * 2.5);
    float outside = step(0.0, from.x) * step(from.x, 1.0) * step(0.0, from.y) * step(from.y, 1.0);
    float dark = 1.0 - smoothstep(0.7, 1.0, p);
    vec3 rim = vec3(0.4, 0.5, 1.0) * exp(-r * 6.0) * sin(PI * p) * 0.6;
    return d * outside * dark + rim;
}

// "Credits": the desktop rolls up out of view; a black screen of credits rolls in behind it.
vec3 credits(vec2 at, float p, float s, float a) {
    float roll = smoothstep(0.0, 1.0, p) * 1.1;
    vec2 from = vec2(at.x, at.y + roll);
    float stillOn = step(from.y, 1.0);
    vec3 d = blurred(from, min(p * 3.0, 1.2) * clamp(s, 0.0, 1.5)) * stillOn;
    // Lines of centred names below the desktop's lower edge.
    float y = (at.y + roll - 1.0) * 14.0;
    float line = floor(y);
    float len = 0.1 + 0.25 * hash11(line * 3.1);
    float gap = 0.015 + 0.01 * hash11(line + 9.0);
    float row = step(0.3, fract(y)) * step(fract(y), 0.62) * step(0.0, y);
    float word = step(0.35, fract(at.x * a * 9.0 + hash11(line) * 3.0));
    float text = row * word * step(abs(at.x - 0.5), len) * step(gap, abs(at.x - 0.5)) * step(0.25, hash11(line * 7.0));
    vec3 back = vec3(0.02) + vec3(0.85) * text * (1.0 - stillOn);
    vec3 c = mix(back, d, stillOn);
    // The bottom edge of the desktop casts a soft shadow as it rises.
    c *= 1.0 - 0.6 * exp(-max(from.y - 1.0, 0.0) * 30.0) * (1.0 - stillOn);
    return c * (1.0 - smoothstep(0.9, 1.0, p) * 0.9);
}

// "Prism": the colours split apart along the fold line across the middle, into a spectrum.
vec3 prism(vec2 at, float p, float s, float a) {
    float fold = at.y - 0.5;
    float spread = smoothstep(0.0, 1.0, p) * 0.08 * clamp(s, 0.0, 1.5) * (0.3 + abs(fold) * 2.0);
    vec2 dir = vec2(0.35, sign(fold) * 1.0);
    float r = blurred(at + dir * spread, p * 1.5).r;
    float g = blurred(at, p * 1.5).g;
    float b = blurred(at - dir * spread, p * 1.5).b;
    vec3 c = vec3(r, g, b);
    // A band of spectrum opens along the fold and widens.
    float band = smoothstep(0.0, 1.0, p) * 0.62;
    float inBand = fill(abs(fold) - band);
    float hue = fold / max(band, 1e-3) * 0.5 + 0.5 + at.x * 0.2;
    vec3 spectrum = clamp(abs(fract(hue + vec3(0.0, 0.33, 0.67)) * 6.0 - 3.0) - 1.0, 0.0, 1.0);
    spectrum = spectrum * (0.35 + 0.65 * luminance(blurred(at, 3.0)));
    c = mix(c, spectrum * mix(1.0, 0.35, p), inBand);
    c += vec3(1.0) * exp(-pow(fold / 0.006, 2.0)) * sin(PI * p) * 0.8;
    return c * (1.0 - smoothstep(0.8, 1.0, p) * 0.7);
}

// "Dissolve": the desktop breaks into fine grain that drifts down and winks out.
vec3 dissolve(vec2 at, float p, float s, float a) {
    float size = 220.0;
    vec2 grid = vec2(size * a, size);
    // Each grain leaves at its own moment, falling a little as it goes.
    vec2 cell = floor(at * grid);
    float leave = hash12(cell) * 0.75 + fbm(at * vec2(a, 1.0) * 4.0, 3) * 0.25;
    float t = clamp((p * 1.25 - leave) / 0.25, 0.0, 1.0);
    vec3 d = texture(source, at).rgb;
    vec3 grain = blurred(at, 0.6) * (0.8 + 0.4 * hash12(cell + 5.0));
    vec3 c = mix(d, grain, smoothstep(0.0, 0.3, p) * clamp(s, 0.0, 1.0));
    float gone = step(1.0, t + hash12(cell + 2.0) * 0.001);
    vec3 dust = vec3(0.03, 0.03, 0.035) + vec3(0.3) * step(0.995, hash12(cell + floor(p * 30.0)));
    c = mix(c, dust, max(gone, t * t));
    return c;
}

void main() {
    float p = clamp(frame.progress, 0.0, 1.0);
    int mode = int(frame.mode + 0.5);
    float s = frame.strength;
    float a = max(frame.aspect, 1e-3);
    if (p <= 0.0 || mode == modeDuo || mode < modeShade || mode > modeDissolve || mode == 2) {
        includedFold();
        return;
    }
    vec3 c = texture(source, uv).rgb;
    if (mode == modeShade) c = shade(uv, p, s, a);
    else if (mode == modeFrost) c = frost(uv, p, s, a);
    else if (mode == modeBloom) c = bloom(uv, p, s, a);
    else if (mode == modeWarp) c = warp(uv, p, s, a);
    else if (mode == modeCredits) c = credits(uv, p, s, a);
    else if (mode == modePrism) c = prism(uv, p, s, a);
    else if (mode == modeDissolve) c = dissolve(uv, p, s, a);
    color = vec4(c, 1.0);
}
