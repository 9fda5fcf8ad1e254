#pragma once

#include <vector>

#include "tools/collection/AssetWriters.h"

namespace snoozle::collection::release {

// The festoon lamp tracks: 241 frames × 120 entries of four floats, frame-major: per lamp its
// pivot and cord length, its (tilt, 0, swing, 0) and its colour; then three rails of 25 points.
std::vector<float> festoonTable();
// The festoon lamps as a pose-animated mesh: a disc per lamp at its cord's end.
Bytes festoonMesh();

}  // namespace snoozle::collection::release
