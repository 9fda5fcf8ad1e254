#version 450
#extension GL_GOOGLE_include_directive : require
#include "LiquidMesh.glsl"

// "Venom Studio": liquid obsidian. Each tendril is a glassy black membrane, round in the middle
// and stretched thin at its edges, where the desktop glows through it violet; the room is
// mirrored in it, its sheen shimmers like oil, and bright strands glisten along it.
// Premultiplied output.
layout(location = 2) in vec2 strand;  // along (0 root … 1 tip), across (-1 … 1)
layout(set = 2, binding = 7) uniform sampler2D micro;  // the venom film's paint: its sheen and veins
layout(set = 2, binding = 8) uniform sampler2D room;   // the room around, all round the eye

vec3 roomSeen(vec3 r) {
    vec2 at = vec2(atan(r.x, -r.z) / TAU + 0.5, acos(clamp(r.y, -1.0, 1.0)) / PI);
    return texture(room, at).rgb;
}

void main() {
    float p = progress();
    float s = min(strength(), 1.0);
    float t = motionTime();
    // Across the tendril the membrane is round: its normal turns sideways towards the edges.
    vec2 toward = length(world.xy) > 1e-4 ? normalize(world.xy) : vec2(0.0, 1.0);
    vec2 side = vec2(-toward.y, toward.x);
    float across = strand.y;
    // Stretched thin at its edges and towards its tip while it reaches; one smoother sheet once closed.
    float closed = smoothstep(0.72, 0.98, p);
    float round = across * (1.0 - 0.55 * closed);
    vec3 n = normalize(vec3(side * round * 0.85, sqrt(max(1.0 - 0.72 * round * round, 0.05))));
    vec4 m = texture(micro, uv);
    float core = 1.0 - smoothstep(0.3, 1.0, abs(across));
    float thin = (1.0 - core) * (0.6 + 0.4 * smoothstep(0.3, 1.0, strand.x)) * (1.0 - closed);
    float cover = 1.0 - 0.6 * thin;
    // Glassy black body; where the membrane is thin the desktop glows through it violet.
    vec3 behind = under(vec2(n.x, -n.y) * 0.04);
    vec3 body = vec3(0.015, 0.012, 0.025) + behind * vec3(0.5, 0.22, 0.85) * thin * 0.55 * cover;
    // Mirror: the room, strongest at grazing angles, and a broad studio light on each round strand.
    vec3 r = reflect(vec3(0.0, 0.0, -1.0), n);
    float f = fresnel(n, 0.06);
    vec3 mirror = roomSeen(r) * (0.08 + 0.9 * f) + vec3(0.5, 0.45, 0.65) * specular(n, vec3(-0.5, 0.7, 1.0), 10.0) * 0.12;
    // The glass's sheen follows the film's own paint and shimmers through the colours of a thin
    // film of oil, shifting along the strand and with the angle.
    float phase = across * 0.6 + strand.x * 1.4 + f * 2.0 + t * 0.05;
    vec3 iridescence = 0.5 + 0.5 * cos(TAU * (phase + vec3(0.0, 0.33, 0.67)));
    vec3 sheen = mix(iridescence, vec3(0.85, 0.85, 1.0), 0.5) * pow(luminance(m.rgb), 1.3) * 1.3;
    // Glistening strands: thin bright lines along the tendril that slide as it stretches.
    float lines = pow(max(sin(across * 11.0 + strand.x * 3.0 - t * 0.8), 0.0), 24.0);
    vec3 glint = vec3(0.9, 0.92, 1.0) * (specular(n, vec3(-0.4, 0.6, 1.0), 90.0) * 1.2 + lines * 0.5 * (1.0 - closed * 0.7));
    vec3 c = toneMap(body + (mirror + sheen + glint) * (0.35 + 0.65 * s));
    color = vec4(c * cover, cover);
}
