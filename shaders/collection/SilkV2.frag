#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"
#include "Silk.glsl"

// "Silk V2": an orb web is spun across the desktop, spokes first, then its sagging bridges from the
// outside in, while the desktop sinks into the soft garden air behind it; the last turns are so close
// that the web closes to a sheen of silk.
#define fibres slot7
#define air slot8

void main() {
    float p = progress();
    float s = clamp(strength(), 0.0, 2.0);
    float a = aspect();
    vec2 q = vec2(uv.x * a, uv.y);
    float px = pixelSize();
    float t = motionTime();

    // The web sways a little in the air.
    vec2 drift = 0.004 * vec2(sin(t * 0.9), cos(t * 0.7));
    Web w = Web(vec2(0.56 * a, 0.42) + drift, 26.0, 0.034, 26.0, 3.0);
    WebStrands st = webStrands(q, w, mix(0.05, 1.25 * a, smoothstep(0.0, 0.3, p)), mix(0.0, w.turns + 1.0, smoothstep(0.2, 0.92, p)));

    // Behind the web: the desktop, softened and then lost in the air.
    float back = smoothstep(0.1, 0.95, p);
    vec3 behind = mix(desktop(uv), texture(auxiliary, uv).rgb, smoothstep(0.0, 0.5, p));
    vec3 c = mix(behind, texture(air, uv).rgb, back);

    // Strands: pearly white with a fibrous shimmer along their length.
    vec3 fibre = texture(fibres, vec2(st.along * 0.7 + st.sector * 0.31, st.turn * 0.173)).rgb;
    float shimmer = 0.7 + 0.5 * fibre.g + 0.8 * fibre.b;
    float spoke = strand(st.spoke, 0.0016, px) * smoothstep(0.0, 0.08, p);
    float bridge = strand(st.bridge, 0.0012, px) * st.bridgeWeight;
    // Close to the hub the turns crowd into a silken pad.
    float hub = smoothstep(0.035, 0.012, st.radius) * smoothstep(0.05, 0.3, p);
    vec3 silk = vec3(0.95, 0.93, 0.88) * shimmer;
    c = mix(c, silk, clamp((spoke + bridge) * (0.75 + 0.25 * s) + hub * 0.8, 0.0, 1.0));

    // The finished web seen as a whole: a fine sheen of silk over everything.
    float sheet = smoothstep(0.6, 1.0, p);
    float sheen = texture(fibres, vec2(st.sector * 0.31 + st.along * 0.7, st.radius * 5.0)).r;
    c += vec3(0.5, 0.48, 0.44) * sheet * (0.12 + 0.25 * sheen) * s;
    color = vec4(c, 1.0);
}
