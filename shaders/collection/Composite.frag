#version 450
// Puts a catalog scene over the desktop: the scene is premultiplied by its coverage; the glow of
// its highlights is added on top.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

layout(set = 1, binding = 0, std430) readonly buffer Frame { vec4 frame; };  // p, strength, velocity, aspect
layout(set = 1, binding = 1, std430) readonly buffer Glow { vec2 glow; };    // weight, 1 for a radial streak
layout(set = 1, binding = 2, std430) readonly buffer Flags { uint flags; };
layout(set = 2, binding = 0) uniform sampler2D scene;
layout(set = 2, binding = 1) uniform sampler2D source;
layout(set = 2, binding = 2) uniform sampler2D glowTexture;

void main() {
    float p = clamp(frame.x, 0.0, 1.0);
    vec3 desktop = texture(source, uv).rgb;
    if (p <= 0.0) {
        color = vec4(desktop, 1.0);
        return;
    }
    vec4 s = texture(scene, uv);
    vec3 c = s.rgb + desktop * (1.0 - clamp(s.a, 0.0, 1.0));
    if (glow.x > 0.0) {
        vec3 g = texture(glowTexture, uv).rgb;
        if (glow.y > 0.5) {
            // Light streaks: the glow smeared along the rays from the centre.
            vec2 ray = uv - 0.5;
            for (int i = 1; i < 6; ++i) g += texture(glowTexture, 0.5 + ray * (1.0 - 0.05 * float(i))).rgb * 0.6;
            g /= 4.0;
        }
        c += g * glow.x * min(p * 8.0, 1.0);
    }
    color = vec4(c, 1.0);
}
