#pragma once

#include <array>
#include <vector>

namespace snoozle::collection::release {

// The garland's three strands as the plates draw them and the row table stores them, in a
// 1600 × 1000 design space (y down). Each strand hangs from supports beyond the screen's sides
// and drops in from above; six bulbs hang from it on cords and swing.
namespace garland {

constexpr int strands = 3;
constexpr int wirePoints = 17;  // the strand's wire, left to right; bulbs sit on points 1 … 15
constexpr int pendants = 6;     // bulbs on cords
constexpr float designWidth = 1600, designHeight = 1000;
constexpr int pendantPoints[pendants] = {2, 4, 6, 10, 12, 14};  // the wire points the cords hang from
constexpr float cordLength = 78;

struct Point {
    float x, y;
};

struct Strand {
    std::array<Point, wirePoints> wire;
    std::array<Point, pendants> pivots, ends;
};

Strand strand(int index, float progress);
// The colour of a bulb (0 … 4) at a wire point or pendant of a strand, before any shift.
int colourIndex(int strand, int bulb);
// The garland's bulb colours, sRGB.
std::array<float, 3> colour(int index);

// The rows table: 121 frames × 69 entries of four floats, frame-major. Per strand 23 entries: the
// 17 wire points (x, y, colour index, twinkle phase), then the 6 cords (pivot x, pivot y, end x, end y).
std::vector<float> rowTable();

}  // namespace garland
}  // namespace snoozle::collection::release
