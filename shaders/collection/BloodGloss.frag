#version 450
#extension GL_GOOGLE_include_directive : require
#include "LiquidMesh.glsl"

// "Blood Studio": the blood film under studio light. Scarlet where it runs thin, near black
// where it pools; a clear wet coat with two lights in it, the desktop bent and split by the
// drops, and drops that stretch as they fall and merge into the sheet.
layout(location = 2) in vec2 drop;  // x: 1 on a drop; y: how far it has fallen
layout(set = 2, binding = 7) uniform sampler2D gloss;  // the studio seen in a glossy ball
layout(set = 2, binding = 8) uniform sampler2D pool;   // the film's slope (rg), thickness (b), clots (a)

const vec3 absorption = vec3(0.9, 6.5, 6.0);

// The film's surface height: its pooled detail, and slow waves that run down the glass.
float filmHeight(vec2 at, vec2 place, float t) {
    float waves = 0.04 * sin(place.y * 14.0 + t * 2.2 + sin(place.x * 5.0) * 1.5) + 0.02 * sin(place.x * 11.0 + place.y * 5.0 - t);
    return texture(pool, at).b + waves;
}

void main() {
    if (onBackdrop()) {
        color = vec4(0.0);
        return;
    }
    float s = strength();
    float p = progress();
    float t = motionTime();
    vec3 n;
    float thickness;
    vec2 bend;
    float sparkle = 0.0;
    if (drop.x > 0.5) {
        float h;
        n = dropNormal(uv, h);
        thickness = 0.4 + 2.6 * h;
        bend = -vec2(n.x, -n.y) * (0.06 + 0.04 * min(drop.y, 1.0));
    } else {
        const float e = 1.0 / 256.0;
        // Waves in screen heights, so they keep their size however far the film has run.
        vec2 place = world.xy;
        float h = filmHeight(uv, place, t);
        vec2 slope = vec2(filmHeight(uv + vec2(e, 0.0), place + vec2(2.0 * e, 0.0), t) - h,
                          filmHeight(uv + vec2(0.0, e), place - vec2(0.0, 2.0 * e), t) - h) / e;
        float bead = smoothstep(0.92, 1.0, uv.y);
        n = normalize(vec3(slope * vec2(-0.012, 0.012) - vec2(0.0, 1.6 * bead), 1.0));
        vec4 d = texture(pool, uv);
        // The sheet thickens as it runs on; the bead at its edge is the thickest.
        thickness = 0.9 + 1.1 * d.b * (0.5 + 0.5 * p) + 2.0 * bead;
        bend = vec2(n.x, -n.y) * 0.03;
        sparkle = d.a;
    }
    thickness *= 0.45 + 0.55 * min(s, 1.0);
    // Light split by the liquid: each colour bent a little differently.
    vec3 behind = vec3(under(bend * 1.15).r, under(bend).g, under(bend * 0.85).b);
    vec3 body = behind * exp(-thickness * absorption) + vec3(0.5, 0.018, 0.03) * (1.0 - exp(-thickness * 1.4));
    // The wet coat: the studio picture, a sharp key light and a warm rim at grazing angles.
    float f = fresnel(n, 0.05);
    vec3 coat = reflected(gloss, n) * (0.45 + 0.6 * f);
    coat += vec3(1.0, 0.95, 0.9) * specular(n, vec3(-0.45, 0.6, 1.0), 180.0) * 1.4;
    coat += vec3(0.9, 0.2, 0.15) * pow(1.0 - max(n.z, 0.0), 2.0) * 0.5;
    // The studio's window, broad and soft, mirrored in the sheet where it lies smooth.
    vec2 mirrored = surfaceScreenPlace(world) + vec2(n.x, -n.y) * 0.35;
    float window = smoothstep(0.2, 0.0, abs(mirrored.x - 0.3) - 0.16) * smoothstep(0.15, 0.0, abs(mirrored.y - 0.3) - 0.12);
    coat += vec3(1.0, 0.85, 0.82) * window * 0.35 * (1.0 - drop.x);
    coat += vec3(1.0) * sparkle * specular(n, vec3(0.3, 0.5, 1.0), 60.0) * 0.3;
    color = vec4(toneMap(body + coat * (0.6 + 0.4 * min(s, 1.0))), 1.0);
}
