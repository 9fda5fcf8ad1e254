#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"

// "Vacuum": a clear membrane is drawn taut over the desktop and sucks it towards the centre;
// creases radiate from the middle and glossy light slides over the film until it is drawn flat.
void main() {
    float p = progress();
    float a = aspect();
    float s = clamp(strength(), 0.0, 1.5);
    vec2 c = centred(uv, a);
    float r = length(c);
    float angle = atan(c.y, c.x);
    float pull = smoothstep(0.0, 1.0, p);
    // Everything is pulled in towards the centre, harder near it.
    // The edges bow inwards between the corners, like a sheet shrunk onto a box.
    float bow = 1.0 + 0.45 * pull * pow(abs(cos(2.0 * angle)), 2.0);
    float draw = (1.0 + 7.0 * pull * pull * min(s, 1.2)) * bow;
    vec2 from = c * draw;
    vec2 at = vec2(from.x / a + 0.5, from.y + 0.5);
    float onDesktop = fill(sdBox(vec2((at.x - 0.5) * a, at.y - 0.5), vec2(0.5 * a, 0.5)) / draw);
    vec3 picture = desktop(at) * onDesktop;
    // Creases: a few broad folds running out from the centre as the membrane tightens.
    float creases = pow(abs(sin(angle * 3.0 + fbm(c / max(r, 1e-3) * 1.5 + r * 2.0, 3) * 3.0)), 10.0);
    creases *= smoothstep(0.1, 0.6, p) * smoothstep(0.02, 0.25, r) * 0.4;
    vec3 film = mix(vec3(0.2, 0.21, 0.24), vec3(0.36, 0.38, 0.42), fbm(c * 3.0, 3)) * smoothstep(0.0, 1.0, p);
    vec3 col = picture * (1.0 - 0.6 * pull) + film * (1.0 - onDesktop * 0.5);
    // Gloss: a broad highlight that slides across, and the lit creases.
    float gloss = exp(-pow((c.x + c.y * 0.6 + 0.6 - pull * 1.2) / 0.18, 2.0)) * 0.35;
    col += vec3(0.9, 0.95, 1.0) * (gloss + creases * 0.3) * s * smoothstep(0.0, 0.2, p);
    col *= 1.0 - 0.35 * pull * smoothstep(0.3, 1.0, r);
    color = vec4(col, 1.0);
}
