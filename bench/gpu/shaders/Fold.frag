#version 450
// A paper fold of the desktop: a moving crease, the folded flap mirrored and shaded, a soft
// shadow from the blur levels and paper grain. Work per pixel like the built-in fold effects.
layout(set = 1, binding = 0, std430) readonly buffer Frame { vec4 params; };   // progress, mode, strength, aspect
layout(set = 1, binding = 4, std430) readonly buffer Timing { vec4 timing; };
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 2, binding = 1) uniform sampler2D blur1;
layout(set = 2, binding = 2) uniform sampler2D blur2;
layout(set = 2, binding = 3) uniform sampler2D blur3;
layout(set = 2, binding = 4) uniform sampler2D blur4;
layout(location = 0) out vec4 color;

float hash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }

void main() {
    vec2 size = vec2(textureSize(source, 0));
    vec2 uv = gl_FragCoord.xy / size;
    float p = params.x;
    float crease = 1.0 - p * 1.2 + 0.05 * sin(uv.x * 6.2831 + timing.x * 3.0);
    float d = uv.y - crease;
    vec4 base = texture(source, uv);
    if (d > 0.0) {
        // Behind the flap: the desktop darkened by a blurred shadow.
        float shadow = exp(-d * 8.0) * p;
        vec4 soft = mix(texture(blur1, uv), texture(blur4, uv), clamp(d * 4.0, 0.0, 1.0));
        base = mix(base, soft * 0.6, shadow);
    }
    float mirrored = crease - d;
    if (d < 0.0 && mirrored < 1.0 && mirrored > crease - p) {
        vec2 flapUV = vec2(uv.x + 0.02 * sin(mirrored * 20.0), crease + (crease - uv.y));
        vec4 flap = texture(blur2, flapUV) * 0.5 + texture(blur3, flapUV) * 0.5;
        float light = 0.6 + 0.4 * cos((crease - uv.y) * 3.14159 / max(p, 0.01));
        float grain = 0.9 + 0.1 * hash(floor(gl_FragCoord.xy * 0.5));
        base = mix(base, flap * light * grain, 0.85);
    }
    color = vec4(base.rgb, 1.0);
}
