// The paper styles' files: the origami sheet over a cutting mat, the studio sheet that creases into
// a landscape of facets, the mirror tiles, the printed underside of the turned-back page and the
// studio's light.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include "tools/collection/release/ReleaseAssets.h"
#include "tools/collection/release/MeshMath.h"
#include "tools/collection/release/ReleaseMeshes.h"
#include "tools/origami/OrigamiSheet.h"

namespace snoozle::collection::release {
namespace {

using namespace geometry;

// The screen place of a point of the flat sheet, two 16-bit unorm values (u right, v down).
uint32_t screenPlace(float x, float y) {
    auto unorm = [](float v) { return uint32_t(std::lround(clamp01(v) * 65535.0f)); };
    return unorm((x + halfWidth) / (2 * halfWidth)) | (unorm((1 - y) / 2) << 16);
}

struct Mesh {
    std::vector<uint32_t> texcoords;
    std::vector<uint32_t> indices;
    std::array<float, 3> material{0.5f, 1.0f, 0.0f};
    std::array<float, 3> tint{1, 1, 1};

    Bytes bake(int poseCount, const std::function<Vec3(std::size_t vertex, float progress)>& pose) const {
        return bakeMesh(texcoords, indices, poseCount, material, tint, [&](std::size_t v, float p) {
            const Vec3 q = pose(v, p);
            return std::array<float, 3>{q.x, q.y, q.z};
        });
    }
};

// The built-in origami sheet with a cutting mat far behind it (z = -2, below every flap), so that
// the folded packet lies on the mat instead of on the desktop. The sheet's shader tells the mat by
// its depth.
Bytes origamiOnMat() {
    const origami::Sheet sheet = origami::sheet();
    Mesh m;
    m.material = origami::sheetMaterial;
    m.tint = origami::sheetBack;
    m.texcoords = sheet.texcoords;
    m.indices = sheet.indices;
    const auto first = uint32_t(m.texcoords.size());
    const Vec3 mat[4] = {{-2.6f, 1.7f, -2.0f}, {2.6f, 1.7f, -2.0f}, {-2.6f, -1.7f, -2.0f}, {2.6f, -1.7f, -2.0f}};
    for (const Vec3& corner : mat) m.texcoords.push_back(screenPlace(corner.x * 4 / 6, corner.y * 4 / 6));
    m.indices.insert(m.indices.end(), {first, first + 2, first + 1, first + 1, first + 2, first + 3});
    return m.bake(origami::sheetPoseCount, [&](std::size_t v, float p) {
        if (v >= first) return mat[v - first];
        const auto q = origami::sheetPose(sheet, v, p);
        return Vec3{q.x, q.y, q.z};
    });
}

// The studio sheet: one grid of shared corners, so no crease ever opens. Pleats run down the
// screen, mountain and valley in turn, and zigzag from row to row; they deepen outwards from the
// middle. The sheet grows a little as it creases, so that its valleys still reach the screen's edges.
Bytes origamiStudio() {
    constexpr int columns = 24, rows = 14;
    Mesh m;
    m.material = {0.8f, 1.0f, 0.0f};
    m.tint = {0.93f, 0.9f, 0.84f};
    std::vector<Vec3> rest;
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i) {
            const Vec3 p{(2 * float(i) / columns - 1) * halfWidth, 1 - 2 * float(j) / rows, 0};
            rest.push_back(p);
            m.texcoords.push_back(screenPlace(p.x, p.y));
        }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const auto a = uint32_t(j * (columns + 1) + i), b = a + 1, c = a + columns + 1, d = c + 1;
            // Split each cell along the diagonal that follows the zigzag.
            if ((i + j) % 2 == 0)
                m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
            else
                m.indices.insert(m.indices.end(), {a, c, d, a, d, b});
        }
    const float cellWidth = 2 * halfWidth / columns;
    return m.bake(61, [&](std::size_t v, float p) {
        const int i = int(v % (columns + 1)), j = int(v / (columns + 1));
        const Vec3 r = rest[v];
        const float reach = std::sqrt(r.x * r.x / (halfWidth * halfWidth) + r.y * r.y) / std::sqrt(2.0f);
        const float f = stage(p, 0.02f + 0.3f * reach, 0.55f + 0.3f * reach);
        const float all = stage(p, 0.02f, 0.95f);
        const float depth = (i % 2 == 0 ? 0.11f : -0.11f) * f;
        const float zig = (j % 2 == 0 ? 0.42f : -0.42f) * cellWidth * f;
        const float grow = 1 + 0.1f * all;
        return Vec3{(r.x + zig) * grow, r.y * grow, depth + 0.04f * all};
    });
}

// The mirror: a lattice of triangular tiles, each flipping over its own median while it spins a
// third of a turn, so that it lands on its own place with its mirror side up. The tiles turn one
// ring after another, outwards from the middle.
Bytes mirrorTiles() {
    constexpr float side = 0.62f;
    const float rowHeight = side * std::sqrt(3.0f) / 2;
    Mesh m;
    m.material = {0.6f, 1.0f, 0.0f};
    m.tint = {0.86f, 0.9f, 0.96f};
    struct Tile {
        Vec3 corner[3];
        Vec3 centre;
    };
    std::vector<Tile> tiles;
    auto lattice = [&](int a, int b) { return Vec3{float(a) * side + float(b) * side / 2, float(b) * rowHeight, 0}; };
    for (int b = -4; b < 4; ++b)
        for (int a = -6; a < 6; ++a) {
            for (int up = 0; up < 2; ++up) {
                Tile t;
                if (up == 0) {
                    t.corner[0] = lattice(a, b), t.corner[1] = lattice(a + 1, b), t.corner[2] = lattice(a, b + 1);
                } else {
                    t.corner[0] = lattice(a + 1, b), t.corner[1] = lattice(a + 1, b + 1), t.corner[2] = lattice(a, b + 1);
                }
                t.centre = (t.corner[0] + t.corner[1] + t.corner[2]) * (1.0f / 3);
                bool inView = false;
                for (const Vec3& c : t.corner) inView = inView || (std::abs(c.x) < halfWidth + 0.05f && std::abs(c.y) < 1.05f);
                if (std::abs(t.centre.x) < halfWidth + side && std::abs(t.centre.y) < 1 + side && inView)
                    tiles.push_back(t);
            }
        }
    std::vector<int> tileOf;
    std::vector<Vec3> rest;
    for (std::size_t k = 0; k < tiles.size(); ++k) {
        const auto first = uint32_t(rest.size());
        for (const Vec3& c : tiles[k].corner) {
            rest.push_back(c);
            tileOf.push_back(int(k));
            m.texcoords.push_back(screenPlace(c.x, c.y));
        }
        m.indices.insert(m.indices.end(), {first, first + 1, first + 2});
    }
    return m.bake(81, [&](std::size_t v, float p) {
        const Tile& t = tiles[std::size_t(tileOf[v])];
        const float reach = std::sqrt(t.centre.x * t.centre.x + t.centre.y * t.centre.y) / 1.9f;
        const float f = stage(p, 0.02f + 0.45f * reach, 0.5f + 0.45f * reach);
        // The median through the tile's first corner.
        Vec3 axis = t.corner[0] - t.centre;
        const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y);
        axis = axis * (1 / length);
        Vec3 q = turnAbout(rest[v], t.centre, axis, pi * f);
        q = turnAbout(q, t.centre, {0, 0, 1}, (2 * pi / 3) * f);
        q.z += 0.3f * std::sin(pi * f);
        if (f < 1) return q;
        // Landed: exactly on one of the tile's own corners, so that neighbours meet without a crack.
        const Vec3* nearest = &t.corner[0];
        auto distance = [&](const Vec3& c) { return std::hypot(c.x - q.x, c.y - q.y); };
        for (const Vec3& c : t.corner)
            if (distance(c) < distance(*nearest)) nearest = &c;
        return *nearest;
    });
}

Bytes encoded(const QImage& image, const char* format) {
    return encodeImage(image, format);
}

uint32_t hash(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// The printed underside of the page: deep indigo paper printed with rows of cream waves, a little
// worn by the paper's grain.
Bytes paperBacking() {
    constexpr int width = 512, height = 320;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 44, 92));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = 26;
    for (int row = -1; row * radius * 0.5 < height + radius; ++row) {
        const double y = row * radius * 0.5;
        const double shift = (row % 2 == 0) ? 0 : radius;
        for (double x = -radius + shift; x < width + 2 * radius; x += 2 * radius) {
            for (int ring = 0; ring < 4; ++ring) {
                const double r = radius * (1.0 - 0.24 * ring);
                painter.setPen(Qt::NoPen);
                painter.setBrush(ring % 2 == 0 ? QColor(232, 222, 196) : QColor(30, 44, 92));
                painter.drawEllipse(QPointF(x, y), r, r);
            }
        }
    }
    painter.end();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float grain = float(hash(x, y, 3) & 0xff) / 255.0f - 0.5f;
            const QColor c = image.pixelColor(x, y);
            auto shade = [&](int v) { return std::clamp(int(std::lround(v * (1 + 0.12f * grain))), 0, 255); };
            image.setPixelColor(x, y, QColor(shade(c.red()), shade(c.green()), shade(c.blue())));
        }
    return encoded(image, "png");
}

// The studio's light over the shut sheet: a warm key from the top left into cool shade at the
// bottom right, with soft washes of coloured light. 0.5 is as lit.
Bytes origamiLight() {
    constexpr int width = 512, height = 320;
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient key(0, 0, width, height);
    key.setColorAt(0.0, QColor(190, 165, 135));
    key.setColorAt(0.5, QColor(150, 140, 134));
    key.setColorAt(1.0, QColor(108, 124, 150));
    painter.fillRect(image.rect(), key);
    auto wash = [&](QPointF at, double r, QColor c) {
        QRadialGradient g(at, r);
        g.setColorAt(0, c);
        c.setAlpha(0);
        g.setColorAt(1, c);
        painter.fillRect(image.rect(), g);
    };
    wash({width * 0.18, height * 0.2}, width * 0.35, QColor(255, 196, 150, 130));
    wash({width * 0.8, height * 0.75}, width * 0.4, QColor(90, 170, 190, 110));
    wash({width * 0.62, height * 0.18}, width * 0.25, QColor(230, 150, 190, 90));
    painter.end();
    return encoded(image, "png");
}

}  // namespace

std::map<std::string, Bytes> paperAssets() {
    std::map<std::string, Bytes> files;
    files["origami-v2.bin"] = origamiOnMat();
    files["origami-studio.bin"] = origamiStudio();
    files["mirror-v2.bin"] = mirrorTiles();
    files["paper-backing.png"] = paperBacking();
    files["origami-light.png"] = origamiLight();
    return files;
}

}  // namespace snoozle::collection::release
