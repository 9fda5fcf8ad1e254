#pragma once

#include "tools/collection/AssetWriters.h"

namespace snoozle::collection::release {

// One crystal blade as the crystal vertex function reads it (32 bytes): its base on the screen
// (0 … 1, origin top left), its direction (radians in a space of the screen's height, y down), its
// length and width (in the screen's height), the progress at which it starts to grow, how much
// progress it takes to grow, and a number of its own (0 … 1).
struct IceBlade {
    float x, y, angle, length, width, birth, span, seed;
};
static_assert(sizeof(IceBlade) == 32);

// The winter style's crystal ferns: blades in the order they are born, every one grown by progress 1.
CrystalFile crystalFerns();

}  // namespace snoozle::collection::release
