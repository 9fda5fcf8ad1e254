#pragma once

// The closed layout of the ball meshes, shared by the meshes and the pictures painted over them.
// Screen coordinates: x across -1.6 … 1.6, y up -1 … 1.
#include <cmath>
#include <vector>

namespace snoozle::collection::release::balls {

constexpr float halfWidth = 1.6f;
constexpr float reachX = halfWidth + 0.06f, reachY = 1.06f;

struct Point {
    float x = 0, y = 0;
};

// The seam running down the leather ball and the one running across.
inline float seamDown(float y) { return 0.14f * std::sin(0.5f * 3.14159265f * y); }
inline float seamAcross(float x) { return -0.1f * std::sin(3.14159265f * x / halfWidth); }

// Quarters: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
inline float sideX(int quarter) { return (quarter == 0 || quarter == 2) ? -1.0f : 1.0f; }
inline float sideY(int quarter) { return quarter < 2 ? 1.0f : -1.0f; }

// A quarter's point from its parameters: 0 at the meeting seams, 1 at (beyond) the screen's border.
inline Point quarterPoint(int quarter, float tx, float ty) {
    const float y0 = sideY(quarter) * reachY * ty;
    const float x = seamDown(y0) + (sideX(quarter) * reachX - seamDown(y0)) * tx;
    const float y = seamAcross(x) + (sideY(quarter) * reachY - seamAcross(x)) * ty;
    return {x, y};
}

// The curved side seam that parts a quarter into an inner and an outer panel: its tx at each ty,
// a circle's arc bowing away from the middle.
inline float sideSeam(float ty) { return (2.45f - std::sqrt(3.0625f - 1.1236f * ty * ty)) / reachX; }

// The hexagonal panels of the stitched ball: centres, pointed tops, every third one black so that
// no two black panels touch.
constexpr float hexSize = 0.24f;  // centre to corner

struct HexCell {
    Point centre;
    bool black = false;
};

inline std::vector<HexCell> hexCells() {
    const float across = std::sqrt(3.0f) * hexSize;
    std::vector<HexCell> cells;
    for (int row = -6; row <= 6; ++row)
        for (int col = -8; col <= 8; ++col) {
            const bool odd = row % 2 != 0;
            const Point c{across * (float(col) + (odd ? 0.5f : 0.0f)), 1.5f * hexSize * float(row)};
            if (std::abs(c.x) > halfWidth + hexSize || std::abs(c.y) > 1 + hexSize) continue;
            // Axial coordinates of the shifted rows; neighbours differ in q - r by 1 or 2 (mod 3).
            const int q = col - (row - (odd ? 1 : 0)) / 2, r = row;
            cells.push_back({c, ((q - r) % 3 + 3) % 3 == 0});
        }
    return cells;
}

}  // namespace snoozle::collection::release::balls
