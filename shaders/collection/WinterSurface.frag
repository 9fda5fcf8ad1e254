#version 450
#extension GL_GOOGLE_include_directive : require
#include "WinterScene.glsl"

// Snow on the art's surfaces: white where the sun reaches, blue in the shade and deeper layers,
// warmed near a lit lamp; the prop's tint colours it and its alpha makes glass of it.
layout(location = 0) in vec2 uv;
layout(location = 1) in vec3 world;
layout(location = 2) in float layer;
layout(location = 0) out vec4 color;

FRAGMENT_BYTES(0, FrameParameters, frame);
FRAGMENT_BYTES(1, WinterProp, prop);
layout(set = 2, binding = 0) uniform sampler2D art;
layout(set = 2, binding = 1) uniform sampler2D shadow;

void main() {
    vec4 picture = texture(art, uv);
    // The surface's slope from the neighbouring points of the art's picture.
    vec3 n = normalize(cross(dFdx(world), dFdy(world)));
    if (n.z < 0.0) n = -n;
    float sun = max(dot(n, normalize(winterSun)), 0.0);
    float shade = 1.0 - 0.5 * texture(shadow, vec2(world.x * 0.3 + 0.5, 0.5 - world.y * 0.5)).r;
    vec3 snow = mix(vec3(0.55, 0.64, 0.8), vec3(0.97, 0.98, 1.0), sun * shade);
    snow = mix(snow, vec3(0.45, 0.55, 0.75), clamp(layer * 0.15, 0.0, 0.5));
    float lampDistance = length(world - prop.lamp.xyz);
    snow += vec3(1.0, 0.75, 0.45) * prop.lamp.w / (1.0 + 12.0 * lampDistance * lampDistance);
    vec3 c = mix(snow, picture.rgb * prop.tint.rgb, picture.a * 0.6);
    float alpha = prop.tint.a > 0.0 ? prop.tint.a : 1.0;
    color = vec4(c * alpha, alpha);
}
