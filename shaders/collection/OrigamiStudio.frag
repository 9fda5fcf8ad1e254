#version 450
#extension GL_GOOGLE_include_directive : require
// "Origami Studio": the desktop, printed on a sheet of toothy paper, creases into a landscape of
// zigzag pleats. As each part of the sheet folds, the print gives way to coloured paper, every
// facet lit on its own under the studio's light.
#include "FrameBytes.glsl"

layout(location = 0) in vec2 uv;
layout(location = 1) in vec3 world;
layout(location = 0) out vec4 color;

FRAGMENT_BYTES(0, FrameParameters, frame);
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 2, binding = 7) uniform sampler2D paper;  // grain
layout(set = 2, binding = 8) uniform sampler2D studio;  // light over the shut sheet, 0.5 = as lit

const vec2 grid = vec2(24.0, 14.0);  // the sheet's cells, as the mesh lays them

float hash(vec2 p) {
    vec3 p3 = fract(vec3(p.xyx) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}

// Bands of hills from a pale sky down to deep valleys; neighbouring pleats differ a little.
vec3 washi(vec2 at, float pleat) {
    const vec3 band[4] = vec3[4](vec3(0.93, 0.86, 0.74), vec3(0.88, 0.62, 0.52), vec3(0.36, 0.6, 0.58),
                                 vec3(0.2, 0.3, 0.46));
    float y = clamp(at.y * 3.0 + 0.35 * sin(at.x * 7.0 + 1.3) + 0.2 * sin(at.x * 17.0), 0.0, 2.999);
    int i = int(floor(y));
    vec3 c = mix(band[i], band[i + 1], smoothstep(0.35, 0.65, fract(y)));
    return c * (0.9 + 0.2 * hash(vec2(pleat, floor(at.y * grid.y))));
}

void main() {
    float p = clamp(frame.progress, 0.0, 1.0);
    float s = clamp(frame.strength, 0.0, 2.0);
    float aspect = max(frame.aspect, 1e-3);

    // How far this part of the sheet has creased, as the mesh creases it.
    vec2 place = vec2(uv.x * 2.0 - 1.0, 1.0 - 2.0 * uv.y);
    float reach = length(place) / sqrt(2.0);
    float f = smoothstep(0.02 + 0.3 * reach, 0.55 + 0.3 * reach, p);

    vec3 normal = normalize(cross(dFdx(world), dFdy(world)));
    if (normal.z < 0.0) normal = -normal;
    const vec3 light = normalize(vec3(-0.6, 0.5, 0.8));
    float lit = clamp(0.5 + 0.7 * max(dot(normal, light), 0.0) / light.z, 0.0, 1.4);
    float depth = clamp(0.5 + world.z * 3.0, 0.0, 1.0);  // valleys a little darker

    float pleat = floor(uv.x * grid.x);
    float tooth = textureLod(paper, fract(uv * vec2(aspect, 1.0) * 2.5), 0.0).r;
    vec3 studioLight = 2.0 * texture(studio, uv).rgb;

    vec3 print = texture(source, uv).rgb;
    vec3 c = mix(print, washi(uv, pleat), 0.78 * f * min(s, 1.2));
    c *= mix(1.0, lit * (0.85 + 0.15 * depth), f * min(s, 1.0));
    c *= mix(vec3(1.0), studioLight, 0.85 * f);
    c *= mix(1.0, 0.8 + 0.4 * tooth, 0.3 + 0.7 * f);
    color = vec4(c, 1.0);
}
