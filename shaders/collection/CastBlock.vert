#version 450
#extension GL_GOOGLE_include_directive : require
#include "SheetPose.glsl"

// Cast toy blocks: the two baked poses around the progress, projected like the other mesh styles.
// The lowest three bits of a vertex's u name its piece's colour (0 … 7); they move the point by
// less than a pixel.
layout(location = 0) out vec2 uv;
layout(location = 1) out vec3 world;
layout(location = 2) flat out uint colour;

VERTEX_BYTES(4, EffectTiming, timing);
VERTEX_CROSSINGS(5);  // brick phases or crossing history; -1 without a clock

// The toy-brick wall: 10 courses of bricks 0.4 long in running bond; each brick falls 1.9 from
// above the eye over 0.14 of progress from its start, as the mesh's 41 poses have it.
const float courseHeight = 0.2, brickLength = 0.4, fall = 0.14, drop = 1.9, poses = 40.0;

float brickStart(vec2 place) {
    float c = clamp(floor((place.y + 1.0) / courseHeight), 0.0, 9.0);
    float offset = mod(c, 2.0) * -0.5 * brickLength;
    float b = floor((place.x + halfWidth - offset) / brickLength);
    float x0 = max(-halfWidth + offset + brickLength * b, -halfWidth - 0.02);
    float x1 = min(-halfWidth + offset + brickLength * (b + 1.0), halfWidth + 0.02);
    float centre = 0.5 * (x0 + x1);
    return 0.02 + 0.6 * (1.0 - abs(centre) / halfWidth) + 0.018 * c + 0.005 * mod(b * 7.0 + c * 3.0, 5.0);
}

float bakedLift(float p, float start) {
    float s = clamp((p - start) / fall, 0.0, 1.0);
    return drop * (1.0 - s * s);
}

void main() {
    int i = gl_VertexIndex;
    vec3 position = sheetPosition(i);
    uv = sheetTexcoord(i);
    colour = a[i].texcoord & 7u;
    // With a clock, "Bricks Studio" receives each brick's placement phase (257 of them, brick k
    // placed once the lid passes k / 256): its bricks then fall in time instead of with the poses.
    if (crossings.length() == 257) {
        vec2 place = vec2(uv.x * 2.0 * halfWidth - halfWidth, 1.0 - 2.0 * uv.y);
        float start = brickStart(place);
        float p = clamp(frame.progress, 0.0, 1.0);
        float pose = min(floor(p * poses), poses - 1.0);
        float baked = mix(bakedLift(pose / poses, start), bakedLift((pose + 1.0) / poses, start), clamp(mesh.fraction, 0.0, 1.0));
        float phase = clamp(crossings[clamp(int(round(start * 256.0)), 0, 256)], 0.0, 1.0);
        position.z += drop * (1.0 - phase * phase) - baked;
    }
    world = position;
    gl_Position = sheetProjection(position);
}
