// What a catalog scene pass binds for a full-screen style, slot by slot. A slot holds different
// things for different styles; each style reads only the ones it is given.
#ifndef SNOOZLE_COLLECTION_BINDINGS_GLSL
#define SNOOZLE_COLLECTION_BINDINGS_GLSL

#include "CatalogBytes.glsl"
#include "FrameBytes.glsl"

layout(location = 0) in vec2 uv;  // origin at the top left
layout(location = 0) out vec4 color;

// Inline bytes.
FRAGMENT_BYTES(0, FrameParameters, frame);
layout(set = 1, binding = 1, std430) readonly buffer Small { float small[]; };  // curtain sway (2) or plate fraction (1)
FRAGMENT_BYTES(2, PlateGlow, glowBlock);
FRAGMENT_BYTES(3, SurfaceHandOff, handoff);  // 1 while "007" hands over to its liquid surface
FRAGMENT_BYTES(4, EffectTiming, timing);
FRAGMENT_CROSSINGS(5);  // 260 values, -1 when unused
layout(set = 1, binding = 8, std430) readonly buffer Gel { float gel[]; };
layout(set = 1, binding = 10, std430) readonly buffer Lamps { float lamps[]; };
layout(set = 1, binding = 11, std430) readonly buffer Rows { vec4 garlandRows[]; };

// Textures.
layout(set = 2, binding = 0) uniform sampler2D source;     // the desktop
layout(set = 2, binding = 1) uniform sampler2D auxiliary;  // blurred desktop; the radial exposure for "Hyperspace"
layout(set = 2, binding = 2) uniform sampler2D glyphs;
layout(set = 2, binding = 3) uniform sampler2D fracture;
layout(set = 2, binding = 4) uniform sampler2D slot4;  // flow field, or the first plate
layout(set = 2, binding = 5) uniform sampler2D slot5;  // the second plate
layout(set = 2, binding = 6) uniform sampler2D slot6;  // vacuum surface, camera light, first glow or a detail map
layout(set = 2, binding = 7) uniform sampler2D slot7;  // the style's surface, camera paint, second glow or a detail map
layout(set = 2, binding = 8) uniform sampler2D slot8;  // aura fill, flow field or a detail map

float progress() { return clamp(frame.progress, 0.0, 1.0); }
float strength() { return frame.strength; }
float aspect() { return max(frame.aspect, 1e-3); }
// Seconds of motion: the clock's time when it runs, else a pace tied to the progress.
float motionTime() { return timing.elapsed < 0.0 ? timing.materialPhase * 6.0 : timing.elapsed; }

vec3 desktop(vec2 at) { return texture(source, at).rgb; }

#endif
