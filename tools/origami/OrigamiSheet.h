#pragma once

// The origami sheet: a sheet of paper (the desktop printed on its front) folded in half four times
// and then gathered into a small packet. Every crease turns its flap away from the eye and under the
// stack, so the printed front stays in view in every pose.
#include <array>
#include <cstdint>
#include <vector>

namespace snoozle::origami {

struct SheetPoint {
    float x = 0, y = 0, z = 0;
};

// Cells do not share vertices: a crease may separate any two of them.
struct Sheet {
    std::vector<SheetPoint> rest;     // x across -1.6 … 1.6, y up -1 … 1, z towards the eye
    std::vector<SheetPoint> centres;  // the centre of each vertex's cell
    std::vector<uint32_t> texcoords;  // desktop coordinate: two 16-bit unorm values, u right, v down
    std::vector<uint32_t> indices;
};

constexpr int sheetPoseCount = 61;
constexpr std::array<float, 3> sheetMaterial{0.7f, 1.0f, 0.0f};  // grain, shading, unused
constexpr std::array<float, 3> sheetBack{0.96f, 0.94f, 0.89f};   // the paper's back

Sheet sheet();

// Vertex `v` of the sheet at a progress 0 … 1.
SheetPoint sheetPose(const Sheet& sheet, std::size_t v, float progress);

}  // namespace snoozle::origami
