#version 450
#extension GL_GOOGLE_include_directive : require
// The ghost trap's doors under a glossy coat of ectoplasm that runs back down its channels into the
// seam as the doors seal, until only the glowing seam is left.
// runoff: r the way left to the seam, g the channels, b a phase; body: rg the coat's slope, b its
// thickness; studio: the room the gel reflects, by direction.
#include "Doors.glsl"

layout(set = 2, binding = 6) uniform sampler2D light;
layout(set = 2, binding = 7) uniform sampler2D paint;
layout(set = 2, binding = 8) uniform sampler2D runoff;
layout(set = 2, binding = 9) uniform sampler2D body;
layout(set = 2, binding = 10) uniform sampler2D studio;

vec3 room(vec3 d) {
    vec2 at = vec2(atan(d.x, d.z) / TAU + 0.5, acos(clamp(d.y, -1.0, 1.0)) / PI);
    return texture(studio, at).rgb;
}

void main() {
    float p = progress();
    vec3 n = faceNormal();
    vec4 flow = texture(runoff, uv);
    vec4 coat = texture(body, uv);
    vec3 sn = normalize(n + vec3((coat.rg - 0.5) * vec2(1.0, -1.0), 0.0));

    // The gel refracts the paint beneath it.
    vec2 bent = uv + (coat.rg - 0.5) * 0.03 * coat.b;
    vec3 doors = doorSurface(displayPaint(texture(paint, uv).rgb), texture(light, uv), n, uv);
    // Seen through the gel the doors blur, more where it is thick.
    vec3 under = displayPaint(textureLod(paint, bent, 1.5 + 2.0 * coat.b).rgb);

    // The front of the coat falls back towards the seam; the channels keep a stream behind it.
    float front = 1.15 * (1.0 - smoothstep(0.3, 0.97, p));
    float arrive = smoothstep(0.03, 0.22, p);
    float way = flow.r;
    float sheet = 1.0 - smoothstep(front - 0.06, front + 0.02, way);
    // ... and a wet trace of it stays in them.
    float stream = flow.g * max(1.0 - smoothstep(front + 0.12, front + 0.3, way), 0.3);
    float pulse = 0.5 + 0.5 * sin(TAU * (way * 7.0 + motionTime() * 1.3 + flow.b));
    float amount = clamp(max(sheet * (0.45 + 0.55 * coat.b), stream * (0.55 + 0.45 * pulse)), 0.0, 1.0) * arrive * 0.9;

    vec3 v = viewDirection();
    vec3 reflected = room(reflect(-v, sn));
    float rim = fresnel(sn, 0.04);
    vec3 gel = under * vec3(0.4, 0.95, 0.35) * 0.8 + vec3(0.08, 0.42, 0.1) * (0.2 + 0.7 * coat.b) * relief();
    gel += vec3(0.5, 1.0, 0.45) * stream * pulse * 0.6 * relief();
    gel += reflected * (0.25 + 0.75 * rim) * 0.55;
    gel += vec3(1.0) * specular(sn, keyLight, 90.0) * 0.7;
    vec3 c = mix(doors, gel, amount);

    // What has run off gathers in the seam, which glows as the doors seal.
    float seam = exp(-pow((uv.y - 0.5) * 60.0, 2.0)) + 0.5 * exp(-pow((uv.y - 0.5) * 18.0, 2.0));
    float gathered = smoothstep(0.45, 1.0, p);
    c += vec3(0.35, 1.0, 0.3) * seam * gathered * (0.6 + 0.4 * pulse) * relief();
    color = vec4(c, 1.0);
}
