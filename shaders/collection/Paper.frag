#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"

// "Paper": the desktop is the top sheet of a pad. Its bottom-right corner rolls back over a
// cylinder, showing the sheet's printed underside (the print shows through faintly, mirrored),
// and travels up to the far corner, leaving the blank sheet beneath.

const vec2 along = normalize(vec2(-1.6, -0.85));  // the way the roll travels, in aspect units

float grain(vec2 q) { return textureLod(slot7, fract(q * 1.7), 1.0).r; }

// The blank sheet beneath: cream paper, a little darker in the roll's shadow.
vec3 beneath(vec2 q, float shadow) {
    vec3 c = vec3(0.87, 0.83, 0.74) * (0.9 + 0.2 * grain(q));
    c *= 1.0 - 0.05 * smoothstep(0.3, 1.2, length(q - vec2(0.5 * aspect(), 0.5)));
    return c * (1.0 - shadow);
}

// The underside at a point of the sheet (its place on the flat sheet in texture coordinates).
vec3 underside(vec2 place, vec2 q) {
    vec3 print = texture(slot8, vec2(1.0 - place.x, place.y)).rgb;
    vec3 through = texture(auxiliary, place).rgb;
    print = mix(print, print * (0.55 + 0.9 * through), 0.22);
    return print * (0.92 + 0.16 * grain(q + 3.1));
}

bool onSheet(vec2 place) { return all(greaterThanEqual(place, vec2(0.0))) && all(lessThanEqual(place, vec2(1.0))); }

void main() {
    float p = progress();
    float a = aspect();
    float s = clamp(strength(), 0.0, 2.0);
    vec2 q = vec2(uv.x * a, uv.y);
    vec2 corner = vec2(a, 1.0);
    float far = dot(-corner, along);  // from the corner to the far corner
    float radius = mix(0.05, 0.13, clamp(s, 0.0, 1.5) / 1.5);
    // The line where the sheet leaves the pad: slow at first, so the corner lifts before the page
    // turns; at the end only the roll is left, leaving the far corner.
    float line = mix(0.0, far - 0.3 * radius, 0.15 * p + 0.85 * pow(p, 1.5));
    float d = dot(q - corner, along);  // 0 at the corner, `far` at the far corner

    // From a point of the lifted sheet back to its place on the flat sheet.
    vec2 toPlace = -along;
    vec3 c;
    bool drawn = false;
    if (d >= line) {
        // The flat part turned over, lying on the sheet.
        float d0 = line - (PI * radius + (d - line));
        vec2 place = q + toPlace * (d - d0);
        place.x /= a;
        if (d0 >= 0.0 && onSheet(place)) {
            c = underside(place, q) * (0.97 - 0.08 * exp(-(d - line) / 0.08) * s);
            drawn = true;
        } else if (d <= line + radius) {
            // The roll: its top half shows the underside, its lower half the print.
            float t = (d - line) / radius;
            float top = PI - asin(clamp(t, 0.0, 1.0));
            float d1 = line - radius * top;
            vec2 f1 = q + toPlace * (d - d1);
            f1.x /= a;
            if (d1 >= 0.0 && onSheet(f1)) {
                float lit = 0.55 + 0.45 * -cos(top);
                float sheen = exp(-pow((top - 0.72 * PI) / 0.12, 2.0)) * 0.35 * s;
                c = underside(f1, q) * lit + vec3(sheen);
                drawn = true;
            } else {
                float bottom = asin(clamp(t, 0.0, 1.0));
                float d2 = line - radius * bottom;
                vec2 f2 = q + toPlace * (d - d2);
                f2.x /= a;
                if (onSheet(f2)) {
                    c = desktop(f2) * (0.6 + 0.4 * cos(bottom));
                    drawn = true;
                }
            }
        }
        if (!drawn) {
            // The sheet still on the pad, darkened where the roll stands over it.
            float shade = 0.45 * s * exp(-max(d - line - radius * 0.6, 0.0) / 0.06);
            c = desktop(uv) * (1.0 - shade * step(line, d));
            drawn = true;
        }
    } else {
        float shadow = 0.4 * s * exp(-(line - d) / 0.07);
        c = beneath(q, shadow);
    }
    color = vec4(c, 1.0);
}
