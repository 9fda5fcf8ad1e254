#pragma once

#include <map>
#include <string>

#include "tools/collection/AssetWriters.h"

namespace snoozle::collection::release {

// The pose-animated meshes of the release collection, by file name ("zipper.bin" → its "MCV1" bytes),
// with the track files of the meshes loaded with one ("venom.motion", "blood-v2.drops").
//
// Every vertex is 16 bytes: x, y, z as floats (x across -1.6 … 1.6, y up -1 … 1, z towards the eye,
// the screen at z = 0 seen from z = 4) and two 16-bit unorm values, u right and v down: the point's
// place on the screen when the mesh is shut, so that one picture spans the closed surface. Pose 0
// leaves the screen clear; the last pose covers it.
std::map<std::string, Bytes> releaseMeshes();

}  // namespace snoozle::collection::release
