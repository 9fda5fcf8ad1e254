#version 450
#extension GL_GOOGLE_include_directive : require
#include "Bindings.glsl"
#include "Noise.glsl"
#include "Shapes.glsl"
#include "Lighting.glsl"

// "Bricks": a wall of toy bricks is built over the desktop course by course from the bottom. Each
// brick drops in from above, bounces once and settles onto the studs of the course below.
const float courses = 10.0;
const float courseHeight = 1.0 / courses;
const float brickLength = 0.3;  // in screen heights, four studs
const float studPitch = brickLength / 4.0;
const float studWidth = 0.042, studHeight = 0.017;
const float fallTime = 0.06;
const vec3 palette[6] = vec3[](vec3(0.78, 0.1, 0.08), vec3(0.96, 0.76, 0.1), vec3(0.08, 0.32, 0.72),
                               vec3(0.12, 0.55, 0.22), vec3(0.9, 0.89, 0.85), vec3(0.93, 0.45, 0.08));

// Progress at which brick `b` of course `c` lands: the courses in turn, each laid left to right.
float landing(float c, float b, float perCourse) {
    float span = 0.9 / courses;
    return 0.075 + span * c + span * 0.75 * (b / max(perCourse - 1.0, 1.0)) + 0.012 * hash12(vec2(b, c));
}

// Height above its place of a brick that lands at `when`: a fall, one small bounce, then rest.
float lift(float p, float when) {
    float t = (p - (when - fallTime)) / fallTime;  // 0 … 1 during the fall
    if (t <= 0.0) return 10.0;
    if (t < 1.0) return (1.0 - t * t) * 1.1;
    float b = (p - when) / (fallTime * 0.45);
    return b < 1.0 ? 0.018 * sin(b * PI) : 0.0;
}

struct Hit {
    float covered;
    vec3 colour;
};

// The brick of course `c` under the point `q` (x in screen heights, y up from the bottom) at `p`;
// its colour only when `shade` asks for it.
Hit brickAt(vec2 q, float c, float p, float a, bool shade) {
    Hit hit = Hit(0.0, vec3(0.0));
    float offset = mod(c, 2.0) * 0.5 * brickLength;
    float b = floor((q.x + offset) / brickLength);
    float perCourse = ceil((a + offset) / brickLength);
    float when = landing(c, b, perCourse);
    float up = lift(p, when);
    if (up > 5.0) return hit;
    vec2 local = vec2(q.x + offset - b * brickLength, q.y - c * courseHeight - up);  // from the brick's lower left
    if (local.y < -0.002 || local.y > courseHeight + studHeight) return hit;
    float px = pixelSize();
    // The body, and the studs along its top.
    float body = fill(sdBox(local - vec2(brickLength, courseHeight) * 0.5, vec2(brickLength * 0.5 - 0.5 * px, courseHeight * 0.5)));
    float sx = mod(local.x, studPitch) - studPitch * 0.5;
    float stud = fill(sdBox(vec2(sx, local.y - courseHeight - studHeight * 0.5), vec2(studWidth * 0.5, studHeight * 0.5)));
    hit.covered = max(body, stud);
    if (hit.covered <= 0.0 || !shade) return hit;

    vec3 tint = palette[int(hash12(vec2(b * 1.7, c * 3.1)) * 6.0)];
    vec2 resinAt = vec2(local.x + b * 0.37, local.y + c * 0.29) * 2.0;
    vec3 resin = texture(slot7, resinAt).rgb;
    vec3 colour;
    if (stud > body) {
        // A stud: a little cylinder, lit from the left, its top edge catching the light.
        float across = sx / (studWidth * 0.5);
        colour = tint * (0.75 + 0.45 * cos((across + 0.35) * 1.3));
        colour += vec3(0.25) * exp(-pow((local.y - courseHeight - studHeight) / 0.004, 2.0));
    } else {
        // The face: moulded plastic with rounded edges, lit from the upper left.
        float edge = 0.012;
        float top = smoothstep(edge, 0.0, courseHeight - local.y);
        float left = smoothstep(edge, 0.0, local.x);
        float bottom = smoothstep(edge, 0.0, local.y);
        float right = smoothstep(edge, 0.0, brickLength - local.x);
        colour = tint * (0.9 + 0.35 * top + 0.15 * left - 0.35 * bottom - 0.3 * right);
        // A soft sheen across the upper face.
        colour += vec3(0.12) * exp(-pow((local.y / courseHeight - 0.72) * 3.0, 2.0));
        // The seam between bricks.
        colour *= 1.0 - 0.5 * fill(min(local.x, brickLength - local.x) - 0.0015);
    }
    colour *= 0.9 + 0.2 * resin.r;
    colour += (resin.g - 0.3) * 0.05 - resin.b * 0.08;
    hit.colour = clamp(colour, 0.0, 1.0);
    return hit;
}

void main() {
    float p = progress();
    float a = aspect();
    float s = clamp(strength(), 0.0, 1.5);
    vec2 q = vec2(uv.x * a, 1.0 - uv.y);
    // The desktop dims behind the growing wall.
    vec3 c = desktop(uv) * (1.0 - 0.3 * smoothstep(0.0, 1.0, p) * s);
    // What can cover a point: a brick of its own course, the studs of the course below, and the
    // bricks still falling (from the course being laid and the one before it).
    float own = floor(q.y / courseHeight);
    float laying = floor((p - 0.015) / (0.9 / courses));
    float candidates[4] = float[](own, own - 1.0, laying, laying - 1.0);
    // Bricks cast a soft shadow to the lower right onto what lies behind them.
    vec2 shadowAt = q + vec2(-0.012, 0.014);
    float shadowOwn = floor(shadowAt.y / courseHeight);
    float shadow = 0.0;
    Hit front = Hit(0.0, vec3(0.0));
    for (int i = 0; i < 4; ++i) {
        float k = candidates[i];
        bool repeated = i >= 2 && (k == own || k == own - 1.0);
        if (k < 0.0 || repeated) continue;
        if (k <= shadowOwn) shadow = max(shadow, brickAt(shadowAt, k, p, a, false).covered);
        if (k <= own && front.covered <= 0.0) front = brickAt(q, k, p, a, true);
    }
    c *= 1.0 - 0.45 * shadow * s;
    c = mix(c, front.colour, front.covered);
    color = vec4(c, 1.0);
}
