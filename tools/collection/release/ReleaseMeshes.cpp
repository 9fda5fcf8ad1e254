#include "tools/collection/release/ReleaseMeshes.h"
#include "tools/collection/release/MeshMath.h"

#include "tools/collection/release/BallGeometry.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace snoozle::collection::release {
namespace {

using namespace geometry;

// A mesh of pieces: each vertex remembers its piece and its closed position; `pose` moves it.
struct Mesh {
    std::vector<Vec3> rest;
    std::vector<int> piece;
    std::vector<uint32_t> texcoord;
    std::vector<uint32_t> indices;
    std::array<float, 3> material{0.5f, 1.0f, 0.0f};
    std::array<float, 3> tint{1, 1, 1};

    static uint32_t pack(Vec3 p) {
        auto unorm = [](float v) { return uint32_t(std::lround(clamp01(v) * 65535.0f)); };
        return unorm((p.x + halfWidth) / (2 * halfWidth)) | (unorm((1 - p.y) / 2) << 16);
    }
    uint32_t vertex(int owner, Vec3 p) {
        rest.push_back(p);
        piece.push_back(owner);
        texcoord.push_back(pack(p));
        return uint32_t(rest.size() - 1);
    }
    void quad(int owner, Vec3 a, Vec3 b, Vec3 c, Vec3 d) {  // corners in turn
        const uint32_t i = vertex(owner, a), j = vertex(owner, b), k = vertex(owner, c), l = vertex(owner, d);
        indices.insert(indices.end(), {i, j, k, i, k, l});
    }
    // A box between two corners; its front is the face at `hi.z`. The back is left out unless asked.
    void box(int owner, Vec3 lo, Vec3 hi, bool back = false) {
        quad(owner, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z});
        quad(owner, {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z});
        quad(owner, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z});
        quad(owner, {lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z});
        quad(owner, {hi.x, lo.y, hi.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z});
        if (back) quad(owner, {hi.x, lo.y, lo.z}, {lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z});
    }

    // A box of shared corners (the shaders light by the surface's slope, not by vertex normals):
    // sides from `lo.z` up to a front at `hi.z` whose rim is bevelled by `bevel`. No back.
    void solidBox(int owner, Vec3 lo, Vec3 hi, float bevel = 0) {
        const uint32_t base = uint32_t(rest.size());
        const float shoulder = hi.z - bevel;
        for (float z : {lo.z, shoulder}) {
            vertex(owner, {lo.x, lo.y, z});
            vertex(owner, {hi.x, lo.y, z});
            vertex(owner, {hi.x, hi.y, z});
            vertex(owner, {lo.x, hi.y, z});
        }
        auto ring = [&](uint32_t from, uint32_t to) {
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t a = from + k, b = from + (k + 1) % 4, c = to + (k + 1) % 4, d = to + k;
                indices.insert(indices.end(), {a, b, c, a, c, d});
            }
        };
        ring(base, base + 4);
        uint32_t front = base + 4;
        if (bevel > 0) {
            front = uint32_t(rest.size());
            vertex(owner, {lo.x + bevel, lo.y + bevel, hi.z});
            vertex(owner, {hi.x - bevel, lo.y + bevel, hi.z});
            vertex(owner, {hi.x - bevel, hi.y - bevel, hi.z});
            vertex(owner, {lo.x + bevel, hi.y - bevel, hi.z});
            ring(base + 4, front);
        }
        indices.insert(indices.end(), {front, front + 1, front + 2, front, front + 2, front + 3});
    }
    // A six-sided stud standing on the plane z = `z` with its cap at `z + height`.
    void stud(int owner, Vec3 centre, float radius, float height) {
        const uint32_t base = uint32_t(rest.size());
        for (float z : {centre.z, centre.z + height})
            for (int k = 0; k < 6; ++k) {
                const float a = pi / 3 * float(k);
                vertex(owner, {centre.x + radius * std::cos(a), centre.y + radius * std::sin(a), z});
            }
        for (uint32_t k = 0; k < 6; ++k) {
            const uint32_t a = base + k, b = base + (k + 1) % 6;
            indices.insert(indices.end(), {a, b, b + 6, a, b + 6, a + 6});
        }
        for (uint32_t k = 1; k + 1 < 6; ++k) indices.insert(indices.end(), {base + 6, base + 6 + k, base + 7 + k});
    }

    // Re-packs the places of a piece's vertices a hair towards `centre` (less than a pixel), so that
    // the piece each place lies in is never in doubt.
    void inset(int owner, Vec3 centre, float amount) {
        for (std::size_t v = 0; v < rest.size(); ++v) {
            if (piece[v] != owner) continue;
            Vec3 q = rest[v];
            auto toward = [amount](float a, float b) { return std::abs(b - a) > amount ? a + (b > a ? amount : -amount) : a; };
            q.x = toward(q.x, centre.x);
            q.y = toward(q.y, centre.y);
            texcoord[v] = pack(q);
        }
    }
    // Stores a colour (0 … 7) in the lowest bits of u of every vertex of a piece, for the cast-block
    // vertex, which reads it back; the place moves by less than a pixel.
    void paint(int owner, uint32_t colour) {
        for (std::size_t v = 0; v < rest.size(); ++v)
            if (piece[v] == owner) texcoord[v] = (texcoord[v] & ~7u) | (colour & 7u);
    }

    using Pose = std::function<Vec3(int piece, Vec3 rest, float progress)>;
    Bytes write(int poseCount, const Pose& pose) const {
        return writeEach(poseCount, [&](std::size_t v, float p) { return pose(piece[v], rest[v], p); });
    }
    // The same with the pose worked out per vertex index.
    Bytes writeEach(int poseCount, const std::function<Vec3(std::size_t vertex, float progress)>& pose) const {
        return bakeMesh(texcoord, indices, poseCount, material, tint, [&](std::size_t v, float p) {
            const Vec3 q = pose(v, p);
            return std::array<float, 3>{q.x, q.y, q.z};
        });
    }
};

// Two heavy leaves hinged just outside the screen, swinging in towards the eye until they meet.
// `across` hinges them left and right (gates), else top and bottom (trap doors). `snap` makes the
// leaves fall shut faster and rebound once before they settle.
Bytes hingedLeaves(bool across, bool snap, int courses, std::array<float, 3> tint) {
    Mesh m;
    m.tint = tint;
    m.material = {0.6f, 1.0f, 0.0f};
    constexpr float depth = 0.12f, margin = 0.15f;
    const float span = across ? halfWidth + margin : 1 + margin;  // hinge to meeting line
    const float side = across ? 1 + 0.05f : halfWidth + 0.05f;     // half the other way
    for (int leaf = 0; leaf < 2; ++leaf) {
        const float sign = leaf == 0 ? -1.0f : 1.0f;
        // Courses of blocks (or panels) along the leaf; alternate ones stand proud of the face.
        for (int c = 0; c < courses; ++c) {
            for (int b = 0; b < 2; ++b) {
                const float a0 = span * float(c) / float(courses), a1 = span * float(c + 1) / float(courses);
                const float s0 = b == 0 ? -side : 0.0f, s1 = b == 0 ? 0.0f : side;
                const float front = ((c + b) % 2 == 0) ? 0.0f : -0.02f;
                const float lo = sign < 0 ? -span + a0 : span - a1, hi = sign < 0 ? -span + a1 : span - a0;
                if (across)
                    m.box(leaf, {lo, s0, -depth}, {hi, s1, front});
                else
                    m.box(leaf, {s0, lo, -depth}, {s1, hi, front});
            }
        }
        // A rim along the meeting edge.
        const float e = 0.06f;
        if (across)
            m.box(leaf, {sign < 0 ? -e : 0.0f, -side, -depth}, {sign < 0 ? 0.0f : e, side, 0.03f});
        else
            m.box(leaf, {-side, sign < 0 ? -e : 0.0f, -depth}, {side, sign < 0 ? 0.0f : e, 0.03f});
    }
    auto angleOf = [snap](float p) {
        if (!snap) return 0.5f * pi * (1 - stage(p, 0.04f, 0.96f));
        // Falls shut by 0.8, rebounds a little and settles by 0.97.
        const float t = clamp01((p - 0.03f) / 0.77f);
        const float fall = 1 - t * t * (1.6f - 0.6f * t);
        const float bounce = 0.14f * std::sin(pi * clamp01((p - 0.8f) / 0.17f));
        return 0.5f * pi * fall + bounce;
    };
    return m.write(61, [&](int leaf, Vec3 v, float p) {
        const float sign = leaf == 0 ? -1.0f : 1.0f;
        const float angle = angleOf(p);
        // Hinge at the back of the leaf, on the outer edge; the free edge swings towards the eye.
        if (across) return turn(v, {sign * span, 0, -depth}, 1, sign * angle);
        return turn(v, {0, sign * span, -depth}, 0, -sign * angle);
    });
}

// Two armoured doors sliding in from the sides with interlocking teeth, after shutters close the
// top and bottom.
Bytes blastDoors() {
    Mesh m;
    m.tint = {0.55f, 0.57f, 0.6f};
    m.material = {0.3f, 1.0f, 0.8f};
    constexpr int teeth = 10;
    constexpr float tooth = 0.16f, depth = 0.2f, band = 0.22f;
    const float h = 2.1f / teeth;
    for (int door = 0; door < 2; ++door) {
        const float sign = door == 0 ? -1.0f : 1.0f;
        // The slab, ribbed: three vertical ribs stand proud.
        for (int rib = 0; rib < 4; ++rib) {
            const float x0 = tooth + (halfWidth + 0.1f - tooth) * float(rib) / 4;
            const float x1 = tooth + (halfWidth + 0.1f - tooth) * float(rib + 1) / 4;
            const float front = rib % 2 == 0 ? 0.0f : 0.03f;
            m.box(door, {sign < 0 ? -x1 : x0, -1.05f, -depth}, {sign < 0 ? -x0 : x1, 1.05f, front});
        }
        for (int t = door; t < teeth; t += 2) {
            const float y0 = -1.05f + h * float(t), y1 = y0 + h;
            m.box(door, {-tooth, y0, -depth}, {tooth, y1, 0.015f});
        }
    }
    // Shutters at the top and bottom, in front of the doors, each with a bank of signal lamps.
    m.box(2, {-halfWidth - 0.1f, 1 - band, 0.0f}, {halfWidth + 0.1f, 1.05f, 0.06f});
    m.box(3, {-halfWidth - 0.1f, -1.05f, 0.0f}, {halfWidth + 0.1f, -1 + band, 0.06f});
    for (int lamp = 0; lamp < 6; ++lamp) {
        const float x = -1.25f + 0.5f * float(lamp);
        m.box(2, {x - 0.07f, 1 - 0.6f * band - 0.04f, 0.06f}, {x + 0.07f, 1 - 0.6f * band + 0.04f, 0.09f});
        m.box(3, {x - 0.07f, -1 + 0.6f * band - 0.04f, 0.06f}, {x + 0.07f, -1 + 0.6f * band + 0.04f, 0.09f});
    }
    return m.write(41, [&](int piece, Vec3 v, float p) {
        if (piece >= 2) {
            const float sign = piece == 2 ? 1.0f : -1.0f;
            return v + Vec3{0, sign * (band + 0.15f) * (1 - stage(p, 0.02f, 0.3f)), 0};
        }
        const float sign = piece == 0 ? -1.0f : 1.0f;
        // Heavy: slow to start, slowing again as the teeth mesh.
        const float open = 1 - stage(p, 0.25f, 0.97f);
        return v + Vec3{sign * (halfWidth + 2 * tooth + 0.25f) * open, 0, 0};
    });
}

// Two flaps joined by teeth as a slider runs down the middle from above the screen to its foot;
// below the slider the flaps spread apart in a V and off the screen. `curl` lifts and turns the
// open flaps towards the eye; `rows` sets the size of the teeth. An `eager` slider sets off fast and
// slows down towards the foot.
Bytes zipper(int rows, float curl, std::array<float, 3> tint, bool eager) {
    Mesh m;
    m.tint = tint;
    m.material = {0.4f, 1.0f, 0.0f};
    constexpr float inner = 0.035f, toothWidth = 0.09f, outer = halfWidth + 0.15f;
    const float h = 2.1f / float(rows);
    // Pieces: 0 left flap, 1 right flap (both bent per vertex), 2 + row: a tooth, last: the slider.
    for (int side = 0; side < 2; ++side) {
        const float sign = side == 0 ? -1.0f : 1.0f;
        // A grid of shared corners, four cells across so that the curl can bend the flap; the cloth
        // reaches the middle behind the teeth.
        const uint32_t first = uint32_t(m.rest.size());
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c <= 4; ++c) m.vertex(side, {sign * outer * float(c) / 4, 1.05f - h * float(r), 0});
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < 4; ++c) {
                const uint32_t v = first + uint32_t(r * 5 + c), w = v + 5;
                m.indices.insert(m.indices.end(), {v, v + 1, w + 1, v, w + 1, w});
            }
    }
    for (int r = 0; r < rows; ++r) {
        const float y0 = 1.05f - h * float(r + 1), y1 = 1.05f - h * float(r);
        const float sign = r % 2 == 0 ? -1.0f : 1.0f;
        const float from = sign < 0 ? -inner - 0.01f : -toothWidth + inner, to = sign < 0 ? toothWidth - inner : inner + 0.01f;
        m.solidBox(2 + r, {from, y0 + 0.1f * h, -0.01f}, {to, y1 - 0.1f * h, 0.025f}, 0.006f);
    }
    const int slider = 2 + rows;
    constexpr float reach = 0.9f, margin = 0.12f, foot = -0.93f;
    const std::size_t sliderFirst = m.rest.size();
    m.box(slider, {-0.09f, -0.07f, 0.02f}, {0.09f, 0.07f, 0.07f});
    m.box(slider, {-0.03f, -0.26f, 0.05f}, {0.03f, -0.07f, 0.075f});
    // The slider's pictures are where it comes to rest, at the foot.
    for (std::size_t i = sliderFirst; i < m.rest.size(); ++i) m.texcoord[i] = Mesh::pack(m.rest[i] + Vec3{0, foot, 0});

    const float top = 1.05f + reach + margin + 0.3f;
    auto sliderAt = [&](float p) {
        return top + (foot - top) * (eager ? 1 - std::pow(1 - p, 1.7f) : 0.5f * (p + smooth(p)));
    };
    // How far a height has opened: 0 above the slider, 1 a reach below it.
    auto opening = [&](float y, float p) { return smooth((sliderAt(p) - margin - y) / reach); };
    return m.write(61, [&](int piece, Vec3 v, float p) {
        if (piece == slider) return v + Vec3{0, sliderAt(p), 0};
        const bool tooth = piece >= 2;
        const float rowY = tooth ? 1.05f - h * float(piece - 2) - 0.5f * h : v.y;
        const float sign = tooth ? ((piece - 2) % 2 == 0 ? -1.0f : 1.0f) : (piece == 0 ? -1.0f : 1.0f);
        const float o = opening(rowY, p);
        Vec3 q = v + Vec3{sign * (outer + 0.25f) * o, 0, 0};
        if (curl > 0 && !tooth) {
            // Cloth: soft folds across the open flap, pulled smooth as the teeth join.
            q.z += 0.04f * o * std::sin(14 * v.y + 3 * std::abs(v.x));
            // The open flap turns about its inner edge towards the eye.
            const Vec3 edge{sign * (outer + 0.25f) * o, q.y, 0};
            q = turn(q, edge, 1, -sign * curl * o);
        }
        return q;
    });
}

// Toy bricks in running bond, studs towards the eye, each dropping from above the eye onto the
// screen and clicking into place; the courses are laid from both sides until the two walls meet in
// the middle.
Bytes bricks() {
    Mesh m;
    m.tint = {0.78f, 0.12f, 0.1f};
    m.material = {0.9f, 1.0f, 0.0f};
    constexpr int courses = 10, perCourse = 8;
    constexpr float length = 2 * halfWidth / perCourse, height = 2.0f / courses;
    std::vector<float> start;
    std::mt19937 paints(5);
    for (int c = 0; c < courses; ++c) {
        const float offset = c % 2 == 0 ? 0.0f : -0.5f * length;
        const int count = c % 2 == 0 ? perCourse : perCourse + 1;
        for (int b = 0; b < count; ++b) {
            float x0 = -halfWidth + offset + length * float(b), x1 = x0 + length;
            x0 = std::max(x0, -halfWidth - 0.02f);
            x1 = std::min(x1, halfWidth + 0.02f);
            const float y0 = c == 0 ? -1.02f : -1 + height * float(c);
            const float y1 = c == courses - 1 ? 1.02f : -1 + height * float(c + 1);
            const int id = int(start.size());
            m.solidBox(id, {x0, y0, -0.1f}, {x1, y1, 0}, 0.008f);
            // Studs on a fixed pitch, so that they line up across courses.
            for (float sx = -halfWidth + 0.5f * height; sx < halfWidth; sx += height)
                if (sx - 0.06f > x0 && sx + 0.06f < x1) m.stud(id, {sx, -1 + height * (float(c) + 0.5f), 0}, 0.055f, 0.035f);
            const float centre = 0.5f * (x0 + x1);
            m.inset(id, {centre, -1 + height * (float(c) + 0.5f), 0}, 0.003f);
            // Mostly red, with white, yellow, blue and green bricks among them.
            const float pick = std::uniform_real_distribution<float>(0, 1)(paints);
            m.paint(id, pick < 0.4f ? 0u : pick < 0.55f ? 1u : pick < 0.7f ? 2u : pick < 0.85f ? 3u : 4u);
            // The outer bricks first, the two walls growing towards the middle, the courses a little
            // behind one another, neighbours a little apart. The cast-block vertex works this out
            // again from the brick's place, to let each brick fall in its own time.
            const float stagger = 0.005f * float((b * 7 + c * 3) % 5);
            start.push_back(0.02f + 0.6f * (1 - std::abs(centre) / halfWidth) + 0.018f * float(c) + stagger);
        }
    }
    constexpr float fall = 0.14f, drop = 1.9f;
    return m.write(41, [&](int id, Vec3 v, float p) {
        const float s = clamp01((p - start[size_t(id)]) / fall);
        // Falling faster and faster, out of sight above the eye until it nears the screen.
        return v + Vec3{0, 0, drop * (1 - s * s)};
    });
}

// Falling blocks of four cells stacking into a wall. The wall is tiled bottom first, each block
// placed so that it could have fallen straight down into its place; blocks land in that order,
// turning a quarter turn on the way down.
Bytes blockfall() {
    Mesh m;
    m.tint = {0.4f, 0.62f, 0.9f};
    m.material = {0.5f, 1.0f, 0.5f};
    constexpr int columns = 16, rows = 10;
    constexpr float cell = 2 * halfWidth / columns;  // 0.2: rows × cell = 2
    // The seven shapes in every turn, as cells (column, row up) from the lowest-leftmost cell.
    using Shape = std::array<std::array<int, 2>, 4>;
    std::vector<Shape> shapes;
    std::vector<uint32_t> kinds;  // which of the seven shapes each turned shape is
    const std::vector<Shape> base = {{{{0, 0}, {1, 0}, {2, 0}, {3, 0}}}, {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
                                     {{{0, 0}, {1, 0}, {2, 0}, {1, 1}}}, {{{0, 0}, {1, 0}, {1, 1}, {2, 1}}},
                                     {{{1, 0}, {2, 0}, {0, 1}, {1, 1}}}, {{{0, 0}, {1, 0}, {2, 0}, {0, 1}}},
                                     {{{0, 0}, {1, 0}, {2, 0}, {2, 1}}}};
    for (uint32_t kind = 0; kind < base.size(); ++kind) {
        Shape s = base[kind];
        for (int r = 0; r < 4; ++r) {
            for (auto& c : s) c = {-c[1], c[0]};
            // Normalise: lowest row, then its leftmost cell, at (0, 0).
            auto low = *std::min_element(s.begin(), s.end(), [](auto a, auto b) { return a[1] != b[1] ? a[1] < b[1] : a[0] < b[0]; });
            Shape n = s;
            for (auto& c : n) c = {c[0] - low[0], c[1] - low[1]};
            std::sort(n.begin(), n.end());
            if (std::find(shapes.begin(), shapes.end(), n) == shapes.end()) {
                shapes.push_back(n);
                kinds.push_back(kind);
            }
        }
    }
    std::array<std::array<int, columns>, rows> owner{};
    for (auto& row : owner) row.fill(-1);
    std::vector<std::pair<int, Shape>> placed;  // anchor cell index, shape
    std::mt19937 random(7);
    // Depth-first: fill the lowest-leftmost empty cell with a shape whose columns are clear above it.
    std::function<bool()> fill = [&]() -> bool {
        int at = -1;
        for (int i = 0; i < rows * columns && at < 0; ++i)
            if (owner[size_t(i / columns)][size_t(i % columns)] < 0) at = i;
        if (at < 0) return true;
        const int ax = at % columns, ay = at / columns;
        std::vector<size_t> order(shapes.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), random);
        for (size_t k : order) {
            const Shape& s = shapes[k];
            bool fits = true;
            for (auto c : s) {
                const int x = ax + c[0], y = ay + c[1];
                if (x < 0 || x >= columns || y >= rows || owner[size_t(y)][size_t(x)] >= 0) fits = false;
                // Nothing may stand above the block yet, or it could not have fallen there.
                for (int above = y + 1; fits && above < rows; ++above)
                    if (owner[size_t(above)][size_t(x)] >= 0) fits = false;
                if (!fits) break;
            }
            if (!fits) continue;
            const int id = int(placed.size());
            for (auto c : s) owner[size_t(ay + c[1])][size_t(ax + c[0])] = id;
            placed.push_back({at, s});
            if (fill()) return true;
            placed.pop_back();
            for (auto c : s) owner[size_t(ay + c[1])][size_t(ax + c[0])] = -1;
        }
        return false;
    };
    fill();
    std::vector<Vec3> centres;
    for (size_t id = 0; id < placed.size(); ++id) {
        const auto& [at, s] = placed[id];
        Vec3 centre{};
        for (auto c : s) {
            const int x = at % columns + c[0], y = at / columns + c[1];
            const float x0 = -halfWidth + cell * float(x), y0 = -1 + cell * float(y);
            // Cells at the border reach a little past it.
            const float l = x == 0 ? x0 - 0.02f : x0, r = x == columns - 1 ? x0 + cell + 0.02f : x0 + cell;
            const float b = y == 0 ? y0 - 0.02f : y0, t = y == rows - 1 ? y0 + cell + 0.02f : y0 + cell;
            m.solidBox(int(id), {l, b, -0.12f}, {r, t, 0}, 0.03f);
            centre = centre + Vec3{x0 + 0.5f * cell, y0 + 0.5f * cell, -0.06f} * 0.25f;
        }
        const auto shape = std::find(shapes.begin(), shapes.end(), s) - shapes.begin();
        m.paint(int(id), kinds[size_t(shape)]);
        centres.push_back(centre);
    }
    const float count = float(placed.size());
    constexpr float fall = 0.12f, drop = 2.6f;
    return m.write(61, [&, count](int id, Vec3 v, float p) {
        const float start = 0.02f + (0.96f - fall - 0.02f) * float(id) / std::max(1.0f, count - 1);
        const float s = clamp01((p - start) / fall);
        const float spin = (id % 2 == 0 ? 0.5f : -0.5f) * pi * (1 - smooth(s));
        return turn(v, centres[size_t(id)], 2, spin) + Vec3{0, drop * (1 - s * s), 0};
    });
}

// Leather panels of a ball in the four quarters of the screen, parted by curved seams (one running
// down, one across). Each panel comes in from its corner, bulging as if still round, and flattens
// as the four meet; their inner rims stand up a little, the seam. With `split` each quarter is cut
// once more along its curved side seam into an inner and an outer panel, and the panels roll in
// about their outer corner instead of sliding.
Bytes ballPanels(bool split, std::array<float, 3> tint, std::array<float, 3> material) {
    Mesh m;
    m.tint = tint;
    m.material = material;
    constexpr int grid = 14;
    struct Place {
        int panel;
        float tx, ty;  // 0 at the meeting seams, 1 at the screen's border
    };
    std::vector<Place> places;
    auto at = [](int quarter, float tx, float ty) {
        const balls::Point q = balls::quarterPoint(quarter, tx, ty);
        return Vec3{q.x, q.y, 0};
    };
    // Grid lines crowd towards the seams so that the rims are narrow.
    auto line = [](int i) {
        const float t = float(i) / grid;
        return i == 1 ? 0.02f : t;
    };
    for (int quarter = 0; quarter < 4; ++quarter) {
        for (int half = 0; half < (split ? 2 : 1); ++half) {
            const int panel = split ? 2 * quarter + half : quarter;
            const uint32_t first = uint32_t(m.rest.size());
            for (int j = 0; j <= grid; ++j)
                for (int i = 0; i <= grid; ++i) {
                    float tx = line(i), ty = line(j);
                    if (split) {
                        // Half 0 between the seam down the middle and the side seam, half 1 outside it.
                        const float side = balls::sideSeam(ty);
                        tx = half == 0 ? side * tx : side + (1 - side) * tx;
                    }
                    m.vertex(panel, at(quarter, tx, ty));
                    places.push_back({panel, tx, ty});
                }
            for (int j = 0; j < grid; ++j)
                for (int i = 0; i < grid; ++i) {
                    const uint32_t v = first + uint32_t(j * (grid + 1) + i), w = v + grid + 1;
                    m.indices.insert(m.indices.end(), {v, v + 1, w + 1, v, w + 1, w});
                }
        }
    }
    const int panels = split ? 8 : 4;
    return m.writeEach(61, [&](std::size_t v, float p) {
        const Place& place = places[v];
        const int quarter = split ? place.panel / 2 : place.panel;
        const float sx = balls::sideX(quarter), sy = balls::sideY(quarter);
        const float delay = 0.06f * float(place.panel % panels) / float(panels);
        // Quick to come into view, slow to settle.
        const float t = clamp01((p - 0.03f - delay) / (0.9f - delay * 0.5f));
        const float e = t * (2 - t);
        Vec3 q = m.rest[v];
        // Still round: the panel bulges most in its middle, less as it flattens.
        const float middle = std::sin(pi * std::min(place.tx, 1.0f)) * std::sin(pi * std::min(place.ty, 1.0f));
        q.z += 0.35f * (1 - e) * middle;
        // The rim along the seams.
        if (place.tx < 0.03f || place.ty < 0.03f) q.z += 0.018f;
        // Sliding: the inner corner starts just beyond the screen's corner.
        if (!split) return q + Vec3{sx * 1.8f, sy * 1.2f, 0} * (1 - e);
        // Rolled up about a line through the screen's corner, across the diagonal, until it lies flat;
        // standing up towards the eye along that line, it is out of sight.
        const Vec3 corner{sx * balls::reachX, sy * balls::reachY, 0};
        const float n = std::hypot(balls::reachX, balls::reachY);
        const Vec3 axis{-sy * balls::reachX / n, sx * balls::reachY / n, 0};
        const float towardsEye = turnAbout({0, 0, 0}, corner, axis, 0.5f * pi).z > 0 ? 1.0f : -1.0f;
        return turnAbout(q, corner, axis, towardsEye * 0.5f * pi * (1 - e));
    });
}

// Hexagonal panels of a stitched ball, black ones among the white: each rises out of the screen's
// border region towards its place in turn, closing along the seams. `raised` gives the panels
// bevelled rims that stand up where they meet, and draws them together from the middle instead.
Bytes hexPanels(bool raised, std::array<float, 3> tint, std::array<float, 3> material) {
    Mesh m;
    m.tint = tint;
    m.material = material;
    constexpr float size = balls::hexSize;
    std::vector<Vec3> centres;
    for (const balls::HexCell& cell : balls::hexCells()) {
        const Vec3 c{cell.centre.x, cell.centre.y, 0};
        const int id = int(centres.size());
        centres.push_back(c);
        auto corner = [&](int k, float r, float z) {
            const float a = pi / 6 + pi / 3 * float(k);
            return Vec3{c.x + r * std::cos(a), c.y + r * std::sin(a), z};
        };
        // The face (a fan from the middle), the rim, and the side down to the screen.
        const float inner = raised ? 0.8f : 1.0f, top = raised ? 0.03f : 0.0f;
        const uint32_t middle = m.vertex(id, {c.x, c.y, 0});
        for (int k = 0; k < 6; ++k) {
            const uint32_t a = m.vertex(id, corner(k, size * inner, 0)), b = m.vertex(id, corner(k + 1, size * inner, 0));
            m.indices.insert(m.indices.end(), {middle, a, b});
            if (raised) m.quad(id, corner(k, size * inner, 0), corner(k, size, top), corner(k + 1, size, top), corner(k + 1, size * inner, 0));
            m.quad(id, corner(k, size, -0.05f), corner(k + 1, size, -0.05f), corner(k + 1, size, top), corner(k, size, top));
        }
    }
    if (raised) {
        // Drawn together from the middle outwards: each panel grows out of a point a little beyond
        // its place, turning up from edge-on about its own line across, and pulls in to its seams.
        return m.write(41, [&](int id, Vec3 v, float p) {
            const Vec3 c = centres[size_t(id)];
            const float r = std::min(1.0f, std::hypot(c.x / halfWidth, c.y));
            const float s = clamp01((p - 0.02f - 0.45f * r) / 0.45f), e = smooth(s), grown = s * (2 - s);
            const float a = std::atan2(c.y, c.x);
            const Vec3 axis{-std::sin(a), std::cos(a), 0};
            const Vec3 turned = turnAbout(v, c, axis, 0.5f * pi * (1 - e));
            const Vec3 outward = Vec3{c.x, c.y, 0} * (0.35f * (1 - e));
            return c + (turned - c) * grown + outward + Vec3{0, 0, 0.3f * (1 - e) * e * 4};
        });
    }
    std::vector<float> starts;
    for (const Vec3& c : centres) {
        // From the border inwards, around the middle in a spiral.
        const float r = std::max(std::abs(c.x) / halfWidth, std::abs(c.y));
        const float turnOf = (std::atan2(c.y, c.x) + pi) / (2 * pi);
        starts.push_back(0.02f + 0.6f * clamp01(1 - r) + 0.05f * turnOf);
    }
    constexpr float window = 0.3f;
    return m.write(41, [&](int id, Vec3 v, float p) {
        const float s = clamp01((p - starts[size_t(id)]) / window);
        const float e = smooth(s);
        const Vec3 c = centres[size_t(id)];
        const float r = std::hypot(c.x, c.y);
        // In from just beyond the border along the line from the middle (the middle one from the
        // top), turning a sixth on the way.
        const Vec3 d = r < 0.05f ? Vec3{0, 1, 0} : Vec3{c.x / r, c.y / r, 0};
        auto exit = [](float from, float towards, float border) {
            return std::abs(towards) < 1e-4f ? 1e9f : (border - from * (towards > 0 ? 1.0f : -1.0f)) / std::abs(towards);
        };
        const float reach = std::min(exit(c.x, d.x, halfWidth + 0.3f), exit(c.y, d.y, 1.3f));
        const Vec3 out = d * reach;
        const Vec3 q = turn(v, c, 2, (pi / 3) * (1 - e));
        return q + out * (1 - e) + Vec3{0, 0, 0.25f * std::sin(pi * e)};
    });
}

// Slats lowered from above the screen, tilted open, then turned shut.
Bytes blinds() {
    Mesh m;
    m.tint = {0.93f, 0.91f, 0.86f};
    m.material = {0.3f, 1.0f, 0.0f};
    constexpr int slats = 18;
    constexpr float overlap = 0.012f, crown = 0.012f;
    const float h = 2.06f / slats;
    // Each slat a shallow arch of four strips across its height.
    for (int k = 0; k < slats; ++k) {
        const float top = 1.03f - h * float(k);
        for (int strip = 0; strip < 4; ++strip) {
            const float a = float(strip) / 4, b = float(strip + 1) / 4;
            auto bow = [&](float t) { return crown * std::sin(pi * t); };
            const float ya = top - (h + overlap) * a, yb = top - (h + overlap) * b;
            m.quad(k, {-halfWidth - 0.05f, yb, bow(b)}, {halfWidth + 0.05f, yb, bow(b)}, {halfWidth + 0.05f, ya, bow(a)},
                   {-halfWidth - 0.05f, ya, bow(a)});
        }
    }
    // The bottom rail.
    m.box(slats, {-halfWidth - 0.05f, -1.05f, -0.01f}, {halfWidth + 0.05f, -1.0f, 0.03f}, true);
    return m.write(61, [&](int k, Vec3 v, float p) {
        const float lowered = stage(p, 0.02f, 0.5f);
        const float centreY = k == slats ? -1.025f : 1.03f - h * (float(k) + 0.5f);
        // Packed just above the screen, the rail lowest; all follow the rail down and each stops at
        // its place.
        const float packed = 1.1f + 0.03f * float(slats - k);
        const float y = std::max(centreY, packed - lowered * (1.1f + 1.025f));
        const float tilt = 0.46f * pi * (1 - stage(p, 0.52f, 0.97f));
        const Vec3 placed = v + Vec3{0, y - centreY, 0};
        if (k == slats) return placed;
        return turn(placed, {0, y, 0}, 0, -tilt);
    });
}


Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Tendrils of a living black film reaching in from all round the screen, writhing and tapering as
// they grow, then swelling until they join over the whole screen. `timing` receives the track file:
// one track (after the first triangle) that runs with the progress.
Bytes venom(std::string& timing) {
    Mesh m;
    m.tint = {0.05f, 0.05f, 0.07f};
    m.material = {0.8f, 1.0f, 0.6f};
    constexpr int tendrils = 28, along = 20, across = 4;
    constexpr float outside = 2.2f;  // beyond the screen's corners
    struct Grid {
        int tendril;
        float t, s;  // t along (0 outside, 1 tip), s across (-1 … 1)
    };
    std::vector<Grid> grid;
    for (int k = 0; k < tendrils; ++k) {
        const uint32_t first = uint32_t(m.rest.size());
        for (int a = 0; a <= along; ++a)
            for (int c = 0; c <= across; ++c) {
                m.vertex(k, {0, 0, 0});
                grid.push_back({k, float(a) / along, 2 * float(c) / across - 1});
            }
        for (int a = 0; a < along; ++a)
            for (int c = 0; c < across; ++c) {
                const uint32_t i = first + uint32_t(a * (across + 1) + c), j = i + across + 1;
                m.indices.insert(m.indices.end(), {i, i + 1, j + 1, i, j + 1, j});
            }
    }
    std::mt19937 random(13);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<float> delay(tendrils), phase(tendrils), bend(tendrils);
    for (int k = 0; k < tendrils; ++k) {
        delay[size_t(k)] = 0.15f * unit(random);
        phase[size_t(k)] = 2 * pi * unit(random);
        bend[size_t(k)] = 0.6f + 0.8f * unit(random);
    }
    // The closed surface's texture coordinates: where each vertex lies once the film is whole.
    auto place = [&](const Grid& g, float p) {
        const size_t k = size_t(g.tendril);
        const float sector = pi / tendrils;
        const float grow = smooth((p - delay[k]) / 0.75f);
        const float whole = stage(p, 0.62f, 0.97f);
        const float tip = outside * (1 - grow);
        const float r = outside - g.t * (outside - tip);
        const float taper = (0.35f + 0.2f * std::sin(9 * g.t + phase[k])) * std::pow(1 - g.t, 0.6f) + 0.04f;
        const float width = sector * 1.08f * (taper + (1 - taper) * whole);
        const float writhe = (1 - whole) * 0.35f * bend[k] * g.t * std::sin(5 * g.t + phase[k] + 7 * p);
        const float angle = 2 * sector * float(k) + writhe + g.s * width;
        return Vec3{r * std::cos(angle) * 1.1f, r * std::sin(angle), 0.002f * float(k % 4)};
    };
    for (size_t v = 0; v < grid.size(); ++v) {
        m.rest[v] = place(grid[v], 1);
        m.texcoord[v] = Mesh::pack(m.rest[v]);
    }
    timing = "{\"duration\": 1.5, \"tracks\": [{\"count\": 3}, {\"count\": " +
             std::to_string(m.indices.size() - 3) + "}]}\n";
    return m.writeEach(41, [&](std::size_t v, float p) { return place(grid[v], p); });
}


// A film running down from the top edge with fingers that lead it, and heavy drops gathering at the
// fingers' tips, stretching, breaking free and falling off the screen. The film covers the screen at
// the end. Behind it all, at z = -1, a backdrop exactly covers the screen: it shows what the liquid
// runs over. A drop's texture coordinate is its place on its own round blob (centre 0.5, 0.5).
// `timing` receives the track file: the film (its first triangle a track of its own), one released
// track per drop, then the backdrop.
Bytes blood(std::string& timing) {
    Mesh m;
    m.tint = {0.38f, 0.02f, 0.03f};
    m.material = {0.8f, 1.0f, 0.5f};
    constexpr int columns = 64, rows = 24, drops = 12, rim = 14;
    constexpr float top = 1.05f, span = 2.12f;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0, 1);
    struct Drop {
        float x, release, size, lead;
    };
    std::vector<Drop> dropList;
    for (int d = 0; d < drops; ++d)
        dropList.push_back({-halfWidth + (2 * halfWidth) * (float(d) + 0.2f + 0.6f * unit(random)) / drops,
                            0.3f + 0.45f * unit(random), 0.045f + 0.03f * unit(random), 0.2f + 0.25f * unit(random)});
    // How far down the film has run at a place across, 0 … 1 (and past 1 where a finger leads).
    auto reach = [&](float x, float p) {
        float lead = 0;
        for (const Drop& d : dropList) lead = std::max(lead, d.lead * std::exp(-std::pow((x - d.x) / 0.07f, 2.0f)));
        const float e = 0.5f * (p + smooth(p));
        return e * (1 + lead);
    };
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i)
            m.vertex(0, {-halfWidth - 0.05f + (2 * halfWidth + 0.1f) * float(i) / columns, top - span * float(j) / rows, 0});
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const uint32_t v = uint32_t(j * (columns + 1) + i), w = v + columns + 1;
            m.indices.insert(m.indices.end(), {v, v + 1, w + 1, v, w + 1, w});
        }
    const uint32_t filmIndices = uint32_t(m.indices.size());
    std::vector<Vec3> offsets;  // a drop vertex's place on the unit blob
    for (int d = 0; d < drops; ++d) {
        const uint32_t centre = m.vertex(1 + d, {dropList[size_t(d)].x, -1, 0});
        offsets.push_back({0, 0, 1});
        for (int k = 0; k < rim; ++k) {
            const float a = 2 * pi * float(k) / rim;
            m.vertex(1 + d, {dropList[size_t(d)].x, -1, 0});
            offsets.push_back({std::cos(a), std::sin(a), 0});
        }
        for (uint32_t k = 0; k < rim; ++k)
            m.indices.insert(m.indices.end(), {centre, centre + 1 + k, centre + 1 + (k + 1) % rim});
        for (uint32_t k = 0; k <= rim; ++k) {
            const Vec3 o = offsets[offsets.size() - rim - 1 + k];
            m.texcoord[centre + k] = Mesh::pack({o.x * halfWidth, o.y, 0});
        }
    }
    const uint32_t backdrop = uint32_t(m.rest.size());
    constexpr float back = -1, grow = (4 - back) / 4;  // seen from z = 4, the screen's corners
    for (const auto& [x, y] : {std::pair{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}}) {
        m.vertex(1 + drops, {x * halfWidth * grow, y * grow, back});
        m.texcoord.back() = Mesh::pack({x * halfWidth, y, 0});
    }
    m.indices.insert(m.indices.end(), {backdrop, backdrop + 1, backdrop + 2, backdrop, backdrop + 2, backdrop + 3});
    const std::size_t filmVertices = std::size_t(rows + 1) * (columns + 1);
    // The film's tip under a drop, where the drop hangs until it breaks free.
    auto tipAt = [&](const Drop& d, float p) { return top - span * std::min(reach(d.x, p), 1.4f); };
    std::string tracks = "{\"count\": 3}, {\"count\": " + std::to_string(filmIndices - 3) + "}";
    for (const Drop& d : dropList) {
        // Locale-free number text.
        char number[32];
        const auto end = std::to_chars(number, number + sizeof number, d.release, std::chars_format::fixed, 3).ptr;
        tracks += ", {\"count\": " + std::to_string(3 * rim) + ", \"release\": " + std::string(number, end) +
                  ", \"exitSpeed\": 0.6}";
    }
    tracks += ", {\"count\": 6}";
    timing = "{\"duration\": 2.5, \"gravity\": 4.0, \"tracks\": [" + tracks + "]}\n";
    return m.writeEach(61, [&](std::size_t v, float p) {
        if (v < filmVertices) {
            const Vec3 r = m.rest[v];
            const float k = std::min(1.0f, reach(r.x, p));
            // The film's lower rows crowd at its running edge; it bulges a little while wet.
            return Vec3{r.x, top - (top - r.y) * k, 0.01f * std::sin(pi * k)};
        }
        if (v >= backdrop) return m.rest[v];
        const int d = m.piece[v] - 1;
        const Drop& drop = dropList[size_t(d)];
        const Vec3 o = offsets[v - filmVertices];
        const float gather = smooth((p - (drop.release - 0.25f)) / 0.25f);
        const float size = drop.size * gather;
        // Stretching as it is about to go.
        const float stretch = 1 + 0.8f * smooth((p - drop.release + 0.08f) / 0.08f);
        float y = std::min(tipAt(drop, std::min(p, drop.release)), tipAt(drop, p)) - size * stretch;
        if (p > drop.release) {
            const float t = (p - drop.release) / (1 - drop.release);
            y -= (y + 1.4f) * t * t;
        }
        return Vec3{drop.x + o.x * size, y + o.y * size * stretch, 0.02f + o.z * size * 0.6f};
    });
}


// A Gothic portal: stone pillars with crowned statues slide in from the sides, the stone above a
// pointed arch comes down, and the two oak doors hung on the pillars swing shut under the arch.
Bytes cathedral() {
    Mesh m;
    m.tint = {0.5f, 0.36f, 0.22f};
    m.material = {0.6f, 1.0f, 0.4f};
    constexpr float opening = 1.2f, outer = halfWidth + 0.06f, top = 1.06f, foot = -1.06f;
    constexpr float spring = 0.15f, rise = 0.8f;
    constexpr int columns = 10;  // per door
    // The arch's crown line: pointed at the middle, rising steeply from the pillars.
    auto archY = [&](float x) { return spring + rise * std::pow(1 - std::min(std::abs(x) / opening, 1.0f), 0.55f); };
    enum Piece { leftDoor, rightDoor, leftPillar, rightPillar, stone };
    for (int door = 0; door < 2; ++door) {
        const float sign = door == 0 ? -1.0f : 1.0f;
        for (int c = 0; c < columns; ++c) {
            // Planks from the hinge to the meeting edge.
            const float a = sign * opening * (1 - float(c) / columns), b = sign * opening * (1 - float(c + 1) / columns);
            const float x0 = std::min(a, b), x1 = std::max(a, b);
            m.quad(door, {x0, foot, 0}, {x1, foot, 0}, {x1, archY(x1), 0}, {x0, archY(x0), 0});
        }
        // Iron bands across the door.
        for (float y : {-0.6f, 0.0f})
            m.solidBox(door, {sign < 0 ? -opening + 0.05f : 0.04f, y, 0.0f}, {sign < 0 ? -0.04f : opening - 0.05f, y + 0.07f, 0.03f});
    }
    for (int pillar = 0; pillar < 2; ++pillar) {
        const float sign = pillar == 0 ? -1.0f : 1.0f;
        const int id = leftPillar + pillar;
        const float x0 = sign < 0 ? -outer : opening, x1 = sign < 0 ? -opening : outer;
        m.solidBox(id, {x0, foot, -0.1f}, {x1, top, 0.0f}, 0.02f);
        // A statue in a niche, and its crown.
        const float cx = sign * 0.5f * (opening + halfWidth);
        m.solidBox(id, {cx - 0.11f, -0.6f, 0.0f}, {cx + 0.11f, 0.05f, 0.07f}, 0.03f);
        m.solidBox(id, {cx - 0.06f, 0.05f, 0.0f}, {cx + 0.06f, 0.2f, 0.08f}, 0.02f);
        for (int spike = -1; spike <= 1; ++spike)
            m.solidBox(id, {cx + 0.045f * float(spike) - 0.015f, 0.2f, 0.02f}, {cx + 0.045f * float(spike) + 0.015f, 0.27f, 0.07f});
        m.solidBox(id, {cx - 0.15f, -0.7f, 0.0f}, {cx + 0.15f, -0.6f, 0.09f}, 0.02f);  // plinth
    }
    // The stone above the arch, in columns that meet the door tops.
    for (int c = 0; c < 2 * columns; ++c) {
        const float x0 = -opening + 2 * opening * float(c) / float(2 * columns);
        const float x1 = -opening + 2 * opening * float(c + 1) / float(2 * columns);
        m.quad(stone, {x0, archY(x0), 0}, {x1, archY(x1), 0}, {x1, top, 0}, {x0, top, 0});
    }
    // Tracery: a rib along the arch.
    for (int c = 0; c < 2 * columns; ++c) {
        const float x0 = -opening + 2 * opening * float(c) / float(2 * columns);
        const float x1 = -opening + 2 * opening * float(c + 1) / float(2 * columns);
        m.quad(stone, {x0, archY(x0), 0.03f}, {x1, archY(x1), 0.03f}, {x1, archY(x1) + 0.05f, 0.03f},
               {x0, archY(x0) + 0.05f, 0.03f});
    }
    return m.write(61, [&](int piece, Vec3 v, float p) {
        const float arrive = 1 - stage(p, 0.02f, 0.32f);
        if (piece == stone) return v + Vec3{0, 1.4f * (1 - stage(p, 0.06f, 0.34f)), 0};
        const float sign = (piece == leftDoor || piece == leftPillar) ? -1.0f : 1.0f;
        const Vec3 away{sign * 1.1f * arrive, 0, 0};
        if (piece == leftPillar || piece == rightPillar) return v + away;
        // The doors ride in open with their pillars, then swing shut towards the eye.
        const float angle = 0.5f * pi * (1 - stage(p, 0.3f, 0.97f));
        return turn(v, {sign * opening, 0, 0}, 1, sign * angle) + away;
    });
}

}  // namespace

Bytes bakeMesh(const std::vector<uint32_t>& texcoords, const std::vector<uint32_t>& indices, int poseCount,
               std::array<float, 3> material, std::array<float, 3> tint,
               const std::function<std::array<float, 3>(std::size_t vertex, float progress)>& pose) {
    MeshFile file{uint32_t(texcoords.size()), indices, uint32_t(poseCount), material, tint, {}};
    file.poses.reserve(16 * texcoords.size() * std::size_t(poseCount));
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) file.poses.push_back(uint8_t(v >> (8 * i)));
    };
    for (int f = 0; f < poseCount; ++f) {
        const float p = float(f) / float(poseCount - 1);
        for (std::size_t v = 0; v < texcoords.size(); ++v) {
            for (float coordinate : pose(v, p)) {
                uint32_t bits;
                std::memcpy(&bits, &coordinate, 4);
                u32(bits);
            }
            u32(texcoords[v]);
        }
    }
    return writeMesh(file);
}

std::map<std::string, Bytes> releaseMeshes() {
    std::map<std::string, Bytes> files;
    files["lord-of-the-rings.bin"] = hingedLeaves(true, false, 6, {0.55f, 0.55f, 0.58f});
    files["cathedral-hinges.bin"] = cathedral();
    files["ghostbusters.bin"] = hingedLeaves(false, true, 3, {0.25f, 0.26f, 0.24f});
    files["blast-doors-v2.bin"] = blastDoors();
    files["zipper.bin"] = zipper(40, 0.0f, {0.85f, 0.8f, 0.7f}, false);
    files["zipper-studio.bin"] = zipper(72, 0.5f, {0.8f, 0.78f, 0.72f}, true);
    files["bricks-v2.bin"] = bricks();
    files["blockfall-v2.bin"] = blockfall();
    files["blinds-studio.bin"] = blinds();
    std::string motion, drops;
    files["venom.bin"] = venom(motion);
    files["venom.motion"] = text(motion);
    files["blood-v2.bin"] = blood(drops);
    files["blood-v2.drops"] = text(drops);
    files["basketball-v2.bin"] = ballPanels(false, {0.85f, 0.42f, 0.16f}, {0.6f, 1.0f, 0.0f});
    files["basketball-pro.bin"] = ballPanels(true, {0.8f, 0.36f, 0.12f}, {0.8f, 1.0f, 0.4f});
    files["football.bin"] = hexPanels(false, {0.95f, 0.95f, 0.93f}, {0.4f, 1.0f, 0.0f});
    files["football-v2.bin"] = hexPanels(true, {0.95f, 0.95f, 0.93f}, {0.6f, 1.0f, 0.3f});
    return files;
}

}  // namespace snoozle::collection::release
