#version 450
#extension GL_GOOGLE_include_directive : require
// Glossy stitched panels: each black or white panel a cushion between its raised seams, the key
// light catching the rims, the room reflected in the coating.
#include "Balls.glsl"
#include "Lighting.glsl"

layout(set = 2, binding = 7) uniform sampler2D paint;  // the panels, seams and stitches

const float hexSize = 0.24;  // centre to corner, as the mesh lays the panels
const float hexAcross = 0.41569;  // sqrt(3) × hexSize
const float hexInner = 0.20785;   // centre to edge

// The centre of the panel that holds a closed point: rows 1.5 sizes apart, odd rows shifted half a panel.
vec2 panelCentre(vec2 place) {
    vec2 best = vec2(0.0);
    float bestDistance = 1e9;
    int row0 = int(floor(place.y / (1.5 * hexSize)));
    for (int row = row0 - 1; row <= row0 + 2; ++row) {
        float shift = (row & 1) != 0 ? 0.5 : 0.0;
        int col0 = int(round(place.x / hexAcross - shift));
        for (int col = col0 - 1; col <= col0 + 1; ++col) {
            vec2 c = vec2(hexAcross * (float(col) + shift), 1.5 * hexSize * float(row));
            float d = distance(place, c);
            if (d < bestDistance) {
                bestDistance = d;
                best = c;
            }
        }
    }
    return best;
}

// The height of the raised seam at a distance from the panel's edge.
float seamRidge(float edge) { return smoothstep(0.004, 0.014, edge) * (1.0 - smoothstep(0.014, 0.034, edge)); }

void main() {
    float s = clamp(frame.strength, 0.0, 2.0);
    vec2 place = screenPlace(uv);
    vec3 albedo = linearColour(texture(paint, uv).rgb);

    // The cushion of this panel: highest in the middle, down to its seams.
    vec2 local = place - panelCentre(place);
    vec2 a = abs(local);
    float edge = hexInner - max(a.x, dot(a, vec2(0.5, 0.8660254)));
    vec2 slope = -local / (hexInner * hexInner) * 0.09;

    // The raised seam: a ridge along the panel's edge, just inside the stitched groove.
    vec2 side = a.x > dot(a, vec2(0.5, 0.8660254)) ? vec2(1.0, 0.0) : vec2(0.5, 0.8660254);
    side *= vec2(local.x < 0.0 ? -1.0 : 1.0, local.y < 0.0 ? -1.0 : 1.0);
    const float h = 0.002;
    float ridge = (seamRidge(edge + h) - seamRidge(edge - h)) / (2.0 * h);
    slope -= side * ridge * 0.008;

    vec3 n = normalize(surfaceNormal() + roundNormal(place) - vec3(0.0, 0.0, 1.0));
    n = leaned(n, slope * s);

    float white = smoothstep(0.08, 0.3, luminance(albedo));
    float occlusion = 1.0 - 0.5 * (1.0 - smoothstep(0.0, 0.03, edge)) * s;
    vec3 key = vec3(1.0, 0.97, 0.92) * lambert(n, keyLight);
    vec3 fill = vec3(0.6, 0.68, 0.8) * 0.3 * lambert(n, vec3(0.5, -0.5, 0.6));
    vec3 c = albedo * (0.25 + key * 0.9 + fill) * occlusion;
    // The coating: a sharp highlight, a broad one and the desktop's room in it, strongest at grazing angles.
    vec3 r = reflect(vec3(0.0, 0.0, -1.0), n);
    vec3 room = texture(auxiliary, clamp(uv + r.xy * vec2(0.35, -0.35), 0.0, 1.0)).rgb;
    float f = fresnel(n, 0.05);
    c += room * (0.06 + 0.4 * f) * mix(1.0, 0.55, white) * s;
    c += vec3(1.0) * (specular(n, keyLight, 90.0) * 0.55 + specular(n, keyLight, 14.0) * 0.08) * s;
    c *= 1.0 + clamp(world.z * 0.5, -0.2, 0.3);
    color = vec4(c, 1.0);
}
