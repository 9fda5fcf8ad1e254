#version 450
#extension GL_GOOGLE_include_directive : require
#include "CatalogBytes.glsl"
#include "CrystalBytes.glsl"
#include "RefinementBytes.glsl"
#include "WinterBytes.glsl"

// Every block of the catalog renderers' passes, laid out as a pass would bind it.
layout(location = 0) out vec4 color;

FRAGMENT_BYTES(2, CompositeFlags, compositeFlags);
FRAGMENT_BYTES(3, CompositeGlow, compositeGlow);
FRAGMENT_BYTES(4, RadialExposure, radial);
FRAGMENT_BYTES(5, CurtainSwayBytes, sway);
FRAGMENT_BYTES(6, PlateBlend, plateBlend);
FRAGMENT_BYTES(7, PlateGlow, plateGlow);
FRAGMENT_BYTES(8, SurfaceHandOff, handOff);
VERTEX_BYTES(2, CrystalTarget, target);
VERTEX_BYTES(4, RefinementKeys, keys);
VERTEX_BYTES(5, RefinementCounts, counts);
VERTEX_BYTES(6, RefinementScreen, screen);
layout(set = 1, binding = 0, std430) readonly buffer WinterPoses { WinterPose poses[]; };
layout(set = 1, binding = 1, std430) readonly buffer WinterProps { WinterProp props[]; };

void main() {
    float catalog = float(compositeFlags.flags + handOff.handOff) + compositeGlow.weight + radial.exposure + sway.hem +
                    plateBlend.fraction + plateGlow.time;
    color = vec4(target.width, keys.pose, screen.fitX, poses[0].x.x + props[0].lamp.w + catalog);
}
