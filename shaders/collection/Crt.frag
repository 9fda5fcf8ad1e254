#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"

// "CRT": the desktop turns into an old phosphor screen, collapses into a bright line, the line
// shrinks to a dot and the dot fades out.
vec3 phosphor(vec2 at, float a, float intensity) {
    vec3 c = desktop(at) * intensity;
    // Scanlines and an aperture grille of red, green and blue stripes.
    float line = 0.75 + 0.25 * cos(at.y * 360.0 * PI);
    float stripe = fract(at.x * 640.0 * a / 1.6);
    vec3 mask = vec3(stripe < 0.34 ? 1.0 : 0.7, stripe >= 0.34 && stripe < 0.67 ? 1.0 : 0.7, stripe >= 0.67 ? 1.0 : 0.7);
    return c * line * mask;
}

void main() {
    float p = progress();
    float a = aspect();
    float s = clamp(strength(), 0.0, 1.5);
    float look = smoothstep(0.0, 0.18, p) * s;          // how much it looks like a tube
    float squeeze = smoothstep(0.12, 0.58, p);          // vertical collapse
    float narrow = smoothstep(0.58, 0.86, p);           // the line shrinks to a dot
    float fade = smoothstep(0.86, 1.0, p);

    // Barrel curvature of the glass.
    vec2 c0 = uv - 0.5;
    vec2 bent = c0 * (1.0 + look * 0.09 * dot(c0, c0) * 4.0);
    float sy = mix(1.0, 0.0, squeeze);
    float sx = mix(1.0, 0.0, narrow);
    float px = 1.0 / 400.0;
    float halfH = 0.5 * sy + px * 0.6;
    float halfW = 0.5 * sx + px * 0.6;
    vec2 at = bent / vec2(max(sx, 1e-3), max(sy, 1e-3)) + 0.5;

    // Brightness rises as the picture collapses.
    float intensity = 1.0 + 2.2 * squeeze + 3.0 * narrow;
    vec3 picture = mix(desktop(at), phosphor(at, a, 1.0), look) * intensity;
    // A collapsed image is a line of mixed light, then white.
    picture = mix(picture, vec3(luminance(picture)) * vec3(0.85, 0.95, 1.2), smoothstep(0.4, 0.75, squeeze));
    picture = mix(picture, vec3(1.2, 1.25, 1.4) * 2.0, narrow);

    float inside = fill(abs(bent.y) - halfH) * fill(abs(bent.x) - halfW);
    // Beam bloom around the line and the dot.
    float beam = exp(-pow(bent.y / (halfH + 0.01), 2.0)) * exp(-pow(bent.x / (halfW + 0.012), 2.0));
    vec3 glow = vec3(0.55, 0.75, 1.0) * beam * 0.9 * smoothstep(0.3, 0.8, squeeze);

    vec3 tube = vec3(0.012, 0.014, 0.016);
    vec3 c = mix(tube, picture, inside) + glow;
    c *= 1.0 - fade;
    // Vignette of the tube's edges.
    c *= 1.0 - look * 0.5 * smoothstep(0.25, 0.75, length(c0 * vec2(1.0, 1.1)));
    float edge = fill(max(abs(bent.x), abs(bent.y)) - 0.5);
    c = mix(vec3(0.0), c, mix(1.0, edge, look));
    color = vec4(c, 1.0);
}
