#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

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

// An "MCV1" mesh of `poseCount` poses, each vertex at `pose(vertex, progress)` (x, y, z) with its
// fixed texture coordinate; progress runs 0 … 1 over the poses.
Bytes bakeMesh(const std::vector<uint32_t>& texcoords, const std::vector<uint32_t>& indices, int poseCount,
               std::array<float, 3> material, std::array<float, 3> tint,
               const std::function<std::array<float, 3>(std::size_t vertex, float progress)>& pose);

}  // namespace snoozle::collection::release
