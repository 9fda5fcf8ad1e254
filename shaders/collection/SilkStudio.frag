#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"
#include "Silk.glsl"

// "Silk Studio": the orb web under studio lights. Silver threads catch a warm key light and a cool
// rim, glints run along them, dew beads on the spiral, and a second web hangs out of focus behind
// while the desktop dims into the lit stage.
#define fibres slot7
#define air slot8
layout(set = 2, binding = 9) uniform sampler2D studio;

// The near web's cover: threads (x), dew beads (y) and a glint's share (z).
vec3 dewAndThread(WebStrands st, float px, float p, float t) {
    // A glint that slides along each bridge.
    float glint = exp(-pow((fract(st.along + t * 0.15 + hash11(st.sector * 7.0 + st.turn)) - 0.5) / 0.06, 2.0));
    float spoke = strand(st.spoke, 0.0015, px) * smoothstep(0.0, 0.08, p);
    float bridge = strand(st.bridge, 0.0011, px) * st.bridgeWeight;
    // Dew: a bead at a few places on each bridge, swelling once the bridge is spun.
    float bead = fract(st.along * 5.0 + hash11(st.turn * 3.1 + st.sector));
    float beadSize = 0.0055 * st.bridgeWeight * step(0.6, hash11(st.sector * 13.0 + st.turn * 5.0 + floor(st.along * 5.0)));
    vec2 offset = vec2((bead - 0.5) * st.radius * TAU / 26.0 / 5.0, st.bridge);
    float dew = beadSize > 0.0 ? fill(length(offset) - beadSize) : 0.0;
    return vec3(clamp(spoke + bridge, 0.0, 1.0), dew, glint);
}

void main() {
    float p = progress();
    float s = clamp(strength(), 0.0, 2.0);
    float a = aspect();
    vec2 q = vec2(uv.x * a, uv.y);
    float px = pixelSize();
    float t = motionTime();

    vec4 lit = texture(studio, uv);
    vec3 lightColor = lit.rgb * 1.6;

    // The stage: the desktop dims and blurs, then gives way to the lit air.
    float back = smoothstep(0.1, 0.95, p);
    vec3 behind = mix(desktop(uv), texture(auxiliary, uv).rgb, smoothstep(0.0, 0.5, p));
    vec3 stage = texture(air, uv).rgb * (0.4 + 1.3 * lit.rgb);
    vec3 c = mix(behind, stage, back);

    // A far web, out of focus: broad, faint strands.
    Web far = Web(vec2(0.22 * a, 0.7), 20.0, 0.06, 14.0, 9.0);
    WebStrands fs = webStrands(q, far, mix(0.05, 1.4 * a, smoothstep(0.05, 0.45, p)), mix(0.0, far.turns + 1.0, smoothstep(0.3, 0.95, p)));
    float farCover = (strand(fs.spoke, 0.006, px) * smoothstep(0.05, 0.2, p) + strand(fs.bridge, 0.005, px) * fs.bridgeWeight) * 0.22;
    c = mix(c, vec3(0.7, 0.72, 0.8) * (0.4 + lit.rgb), clamp(farCover, 0.0, 1.0));

    // The near web.
    vec2 drift = 0.004 * vec2(sin(t * 0.9), cos(t * 0.7));
    Web w = Web(vec2(0.6 * a, 0.4) + drift, 26.0, 0.03, 30.0, 3.0);
    WebStrands st = webStrands(q, w, mix(0.05, 1.25 * a, smoothstep(0.0, 0.3, p)), mix(0.0, w.turns + 1.0, smoothstep(0.2, 0.92, p)));
    vec3 parts = dewAndThread(st, px, p, t);
    vec3 fibre = texture(fibres, vec2(st.along * 0.7 + st.sector * 0.31, st.turn * 0.173)).rgb;
    vec3 silver = vec3(0.66, 0.7, 0.8) * (0.4 + 0.4 * fibre.g) + lightColor * (0.5 + 2.2 * parts.z * s + fibre.b);
    c = mix(c, silver, clamp(parts.x * (0.7 + 0.3 * s), 0.0, 1.0));
    // Dew beads: a dark lens with a bright point of the key light.
    vec3 dew = mix(c * 0.4, vec3(1.0, 0.97, 0.9), 0.5) + lightColor * 0.8 * s;
    c = mix(c, dew, parts.y);
    float hub = smoothstep(0.035, 0.012, st.radius) * smoothstep(0.05, 0.3, p);
    c = mix(c, silver, hub * 0.8);
    // The finished web's sheen where the key light falls.
    float sheet = smoothstep(0.6, 1.0, p);
    c += lightColor * sheet * (0.05 + 0.2 * texture(fibres, vec2(st.sector * 0.31 + st.along * 0.7, st.radius * 5.0)).r) * lit.a * s;
    color = vec4(toneMap(c), 1.0);
}
