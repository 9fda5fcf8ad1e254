#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"

// "Matrix": columns of glowing code stream in from the top and the bottom; where they have passed
// the desktop is rewritten as code, each glyph as bright as the desktop beneath it.
const float rowsOnScreen = 38.0;

// A pseudo-glyph: 5 × 7 bits inside the cell, changing now and then.
float glyph(vec2 cell, vec2 local, float t) {
    vec2 inner = (local - vec2(0.16, 0.1)) / vec2(0.68, 0.8);
    if (any(lessThan(inner, vec2(0.0))) || any(greaterThan(inner, vec2(1.0)))) return 0.0;
    vec2 bit = floor(inner * vec2(5.0, 7.0));
    float change = floor(t * (0.5 + 2.0 * hash12(cell + 3.1)));
    float on = step(0.45, hash12(cell * 7.13 + bit * vec2(1.7, 3.9) + change * 11.0));
    // Keep every glyph connected to a spine so it reads as a character.
    on = max(on, step(0.7, hash12(cell + change)) * step(abs(bit.x - 2.0), 0.1));
    return on;
}

void main() {
    float p = progress();
    float a = aspect();
    float t = motionTime();
    float columns = floor(rowsOnScreen * a * 0.62);
    vec2 grid = vec2(columns, rowsOnScreen);
    vec2 cellPos = uv * grid;
    vec2 cell = floor(cellPos);
    vec2 local = fract(cellPos);

    // Each column has its own delay and direction: down from the top or up from the bottom.
    float delay = hash11(cell.x * 1.37 + 0.5);
    bool fromTop = hash11(cell.x * 7.7 + 1.0) < 0.55;
    float along = fromTop ? uv.y : 1.0 - uv.y;
    float head = (p * 1.55 - 0.35 * delay) * 1.1;  // how far the stream has come
    float behind = head - along;                  // > 0 where it has passed

    vec3 under = desktop((cell + 0.5) / grid);
    float lum = luminance(under);
    float bits = glyph(cell, local, t + delay * 10.0);

    float passed = smoothstep(0.0, 0.04, behind);
    float trail = exp(-max(behind, 0.0) * 5.0);
    float headGlow = exp(-pow(behind / 0.025, 2.0)) * step(-0.05, behind);
    // The code over covered ground: the desktop's brightness, lifted so dark parts still show code.
    float ink = bits * (0.3 + 0.7 * lum) * mix(0.65, 1.0, hash12(cell + floor(t * 3.0)));
    vec3 code = vec3(0.16, 1.0, 0.38) * ink * (0.55 + 0.9 * trail);
    code += vec3(0.6, 1.0, 0.7) * bits * headGlow * 0.8;

    float s = clamp(strength(), 0.0, 1.5);
    vec3 back = mix(desktop(uv), desktop(uv) * vec3(0.05, 0.22, 0.08), smoothstep(0.0, 0.6, p) * 0.75 * s);
    vec3 c = mix(back, vec3(0.0, 0.03, 0.01), passed);
    c += code * max(passed, headGlow);
    // Near the end only the code is left.
    c = mix(c, code + vec3(0.0, 0.02, 0.0), smoothstep(0.85, 1.0, p));
    color = vec4(c, 1.0);
}
