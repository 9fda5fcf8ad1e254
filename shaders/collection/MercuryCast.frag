#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"

// "Mercury V2": liquid chrome pours in from the left in rounded fingers and floods the desktop.
// Its surface swells and ripples as it runs; it mirrors a studio and, blurred by the ripples, the
// desktop it covers; beads of it run just ahead of the front.
// The controls map: red when the chrome arrives, green its swell, blue the ripples' phase.
#define controls slot4
#define studio slot5
#define beads slot7

float p_;
float front() { return mix(-0.06, 1.12, p_); }

// The chrome's height at a place: a rounded meniscus behind the front, swells and running ripples.
float chromeHeight(vec2 at, float t, float s) {
    vec3 c = texture(controls, at).rgb;
    float behind = front() - c.r;
    float meniscus = sqrt(clamp(behind / 0.07, 0.0, 1.0));
    float swell = texture(controls, at * 0.7 + vec2(-0.03 * t, 0.01 * t)).g;
    float ripple = sin((at.x * 3.0 - c.r * 2.0) * 22.0 - t * 4.0 + c.b * 6.0) * exp(-max(behind, 0.0) * 4.0);
    return meniscus * (1.0 + (0.3 * swell + 0.012 * ripple) * (0.5 + 0.5 * s));
}

vec3 chrome(vec3 n, vec2 at) {
    vec3 r = reflect(vec3(0.0, 0.0, -1.0), n);
    // The studio, as a panorama around the chrome.
    vec2 pano = vec2(0.5 + atan(r.x, r.z) / TAU * 2.5 + at.x * 0.15, 0.36 + (acos(clamp(-r.y, -1.0, 1.0)) / PI - 0.5) * 1.8 + at.y * 0.2);
    vec3 env = texture(studio, pano).rgb;
    // The desktop, distorted and softened by the surface, drained of its colour.
    // Softened by a ring of taps: the reflection's sampler reads its first level only.
    vec3 mirrored = vec3(0.0);
    for (int i = 0; i < 6; ++i) {
        float a = TAU * float(i) / 6.0;
        mirrored += texture(auxiliary, clamp(at + n.xy * 0.4 + 0.03 * vec2(cos(a), sin(a)), 0.0, 1.0)).rgb / 6.0;
    }
    vec3 desk = vec3(luminance(mirrored)) * vec3(0.92, 0.96, 1.04);
    float f = fresnel(n, 0.6);
    return mix(desk * 0.1 + env * 0.85, env * 1.1, (f - 0.6) / 0.4) * vec3(0.93, 0.95, 1.0);
}

void main() {
    p_ = progress();
    float s = clamp(strength(), 0.0, 2.0);
    float t = motionTime();
    float e = 1.5 / 160.0;

    float h = chromeHeight(uv, t, s);
    float hx = chromeHeight(uv + vec2(e, 0.0), t, s), hy = chromeHeight(uv + vec2(0.0, e), t, s);
    float arrival = texture(controls, uv).r;
    float ahead = arrival - front();

    // The desktop with the chrome's shadow just ahead of it.
    vec3 c = desktop(uv) * (1.0 - 0.45 * exp(-max(ahead, 0.0) * 40.0) * step(0.0, ahead) * min(p_ * 10.0, 1.0));

    // Beads that run ahead of the front.
    vec2 beadAt = uv + vec2(-0.02 * p_, 0.0);
    float dome = texture(beads, beadAt).r;
    float band = smoothstep(0.035, 0.0, ahead) * step(0.0, ahead);
    float bead = smoothstep(0.05, 0.2, dome) * band;
    if (bead > 0.0) {
        vec2 slope = vec2(texture(beads, beadAt + vec2(e, 0.0)).r - dome, texture(beads, beadAt + vec2(0.0, e)).r - dome);
        vec3 n = normalize(vec3(-slope * 2.5, 0.35 + dome));
        c = mix(c, chrome(n, uv), bead);
    }

    // The pool itself: covered where it has arrived, lit by its slope.
    float cover = clamp(h * 4.0, 0.0, 1.0) * step(ahead, 0.0);
    vec3 n = normalize(vec3(-vec2(hx - h, hy - h) / e * 0.18, 1.0));
    vec3 pool = chrome(n, uv);
    // A dark rim where the meniscus rolls over.
    pool *= 0.55 + 0.45 * smoothstep(0.0, 0.5, h);
    pool += vec3(1.0, 0.98, 0.95) * specular(n, vec3(-0.4, 0.5, 1.0), 60.0) * 0.8 * s;
    c = mix(c, pool, cover);
    color = vec4(c, 1.0);
}
