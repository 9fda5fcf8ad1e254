#include "tools/origami/OrigamiSheet.h"

#include <algorithm>
#include <cmath>

namespace snoozle::origami {
namespace {

constexpr float halfWidth = 1.6f;
constexpr float halfHeight = 1.0f;
constexpr int columns = 16;  // cells across: creases at x = 0 and ±0.8 fall on cell edges
constexpr int rows = 8;      // cells down: creases at y = 0 and ±0.5
constexpr float layerGap = 0.0002f;  // paper thickness: small enough that a crease shows no gap
constexpr float pi = 3.14159265358979f;

float smooth(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Half linear, half eased: the crease starts and lands softly without rushing through the middle.
float stage(float progress, float start, float end) {
    const float t = std::clamp((progress - start) / (end - start), 0.0f, 1.0f);
    return 0.5f * (t + smooth(t));
}

// One crease: the part of the stack on the moving side turns down and under the line by angle
// (0 … π) around an axis just below the stack, so each fold lands beneath the layers before it.
struct Fold {
    bool vertical;  // a crease along y (moves x) or along x (moves y)
    float line;
    float side;     // +1: the part beyond the line moves, -1: the part before it
    float start, end;
    float axisHeight;
};

// Turns a point about the crease; `moves` says whether its cell lies on the moving side.
SheetPoint turn(const Fold& fold, SheetPoint p, float angle) {
    float along = fold.vertical ? p.x : p.y;
    float d = (along - fold.line) * fold.side;
    float h = p.z - fold.axisHeight;
    float c = std::cos(angle), s = std::sin(angle);
    float d2 = d * c + h * s;
    float h2 = h * c - d * s;
    float moved = fold.line + d2 * fold.side;
    if (fold.vertical)
        p.x = moved;
    else
        p.y = moved;
    p.z = fold.axisHeight + h2;
    return p;
}

bool moves(const Fold& fold, SheetPoint centre) {
    float along = fold.vertical ? centre.x : centre.y;
    return (along - fold.line) * fold.side > 0;
}

// A vertex of a cell; the cell's centre decides which side of each crease the whole cell is on,
// so every cell stays one flat layer.
SheetPoint pose(SheetPoint rest, SheetPoint centre, float progress) {
    static const std::array<Fold, 4> folds = {{
        {true, 0.0f, 1.0f, 0.01f, 0.36f, -0.5f * layerGap},               // right half under the left
        {false, 0.0f, 1.0f, 0.37f, 0.58f, -(1 + 0.5f) * layerGap},        // top half down behind
        {true, -0.8f, -1.0f, 0.59f, 0.74f, -(3 + 0.5f) * layerGap},       // left quarter under
        {false, -0.5f, -1.0f, 0.75f, 0.87f, -(7 + 0.5f) * layerGap},      // bottom up behind
    }};
    SheetPoint p = rest;
    std::array<float, 4> done{};
    for (std::size_t i = 0; i < folds.size(); ++i) {
        done[i] = stage(progress, folds[i].start, folds[i].end);
        if (done[i] <= 0.0f || !moves(folds[i], centre)) continue;
        p = turn(folds[i], p, pi * done[i]);
        centre = turn(folds[i], centre, pi * done[i]);
    }
    // Keep the stack in the middle of the screen as it shrinks.
    p.x += 0.8f * done[0] - 0.4f * done[2];
    p.y += 0.5f * done[1] - 0.25f * done[3];

    // A gentle lift while folding, then the packet turns and settles small.
    float gather = smooth((progress - 0.86f) / 0.14f);
    float scale = 1.0f - 0.45f * gather;
    float spin = 0.4f * gather;
    float tilt = 0.55f * gather;
    float lift = 0.12f * std::sin(pi * std::clamp(progress / 0.87f, 0.0f, 1.0f)) + 0.25f * gather;
    SheetPoint q{p.x * scale, p.y * scale, p.z * scale};
    SheetPoint r{q.x * std::cos(spin) - q.y * std::sin(spin), q.x * std::sin(spin) + q.y * std::cos(spin), q.z};
    SheetPoint t{r.x, r.y * std::cos(tilt) - r.z * std::sin(tilt), r.y * std::sin(tilt) + r.z * std::cos(tilt)};
    t.z += lift;
    return t;
}

}  // namespace

Sheet sheet() {
    Sheet s;
    auto pack = [](float value) { return uint32_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 65535.0f)); };
    auto point = [](float u, float v) { return SheetPoint{(2 * u - 1) * halfWidth, (1 - 2 * v) * halfHeight, 0}; };
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const auto first = uint32_t(s.rest.size());
            const SheetPoint centre = point((i + 0.5f) / columns, (j + 0.5f) / rows);
            for (int corner = 0; corner < 4; ++corner) {
                const float u = float(i + (corner & 1)) / columns, v = float(j + (corner >> 1)) / rows;
                s.rest.push_back(point(u, v));
                s.centres.push_back(centre);
                s.texcoords.push_back(pack(u) | (pack(v) << 16));
            }
            s.indices.insert(s.indices.end(), {first, first + 2, first + 1, first + 1, first + 2, first + 3});
        }
    }
    return s;
}

SheetPoint sheetPose(const Sheet& sheet, std::size_t v, float progress) {
    return pose(sheet.rest[v], sheet.centres[v], progress);
}

}  // namespace snoozle::origami
