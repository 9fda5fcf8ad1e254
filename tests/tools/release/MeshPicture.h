#pragma once

// A small flat-shading rasteriser for reviewing pose-animated meshes on the CPU: the poses blended
// and projected as the surface vertex shader does, each triangle lit by its normal and chequered by
// its texture coordinate, over a drawn desktop.
#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/BlenderMesh.h"

namespace snoozle::testing {

struct MeshPoint {
    float x, y, z, u, v;
};

inline std::vector<MeshPoint> pointsOf(const BlenderMeshData& mesh, uint32_t pose) {
    std::vector<MeshPoint> points(mesh.vertexCount);
    const uint8_t* bytes = mesh.poses.data() + std::size_t(pose) * mesh.poseBytes();
    for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
        float xyz[3];
        uint32_t uv;
        std::memcpy(xyz, bytes + 16 * i, 12);
        std::memcpy(&uv, bytes + 16 * i + 12, 4);
        points[i] = {xyz[0], xyz[1], xyz[2], float(uv & 0xffff) / 65535.0f, float(uv >> 16) / 65535.0f};
    }
    return points;
}

// The blended points at a progress.
inline std::vector<MeshPoint> pointsAt(const BlenderMeshData& mesh, float progress) {
    const auto [pose, fraction] = BlenderMeshData::poseOf(progress, mesh.frameCount);
    auto a = pointsOf(mesh, pose);
    const auto b = pointsOf(mesh, pose + 1);
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i].x += (b[i].x - a[i].x) * fraction;
        a[i].y += (b[i].y - a[i].y) * fraction;
        a[i].z += (b[i].z - a[i].z) * fraction;
    }
    return a;
}

// The smallest share of its area that a triangle in view keeps halfway between two neighbouring
// poses (each vertex moves on a straight line between them; a piece that turns too far between two
// poses shrinks or folds in the middle). Slivers out of sight or too small to see are let be.
inline double smallestBlendedArea(const BlenderMeshData& mesh) {
    auto area = [](const MeshPoint& a, const MeshPoint& b, const MeshPoint& c) {
        const double e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    };
    auto inView = [](const MeshPoint& q) {
        const float w = 4 - q.z;  // the eye at z = 4; nearer than w = 2.5 is clipped
        return w >= 2.5f && std::abs(q.x * 4 / w) <= 1.6f && std::abs(q.y * 4 / w) <= 1.0f;
    };
    double worst = 1;
    for (uint32_t pose = 0; pose + 1 < mesh.frameCount; ++pose) {
        const auto a = pointsOf(mesh, pose), b = pointsOf(mesh, pose + 1);
        auto mid = a;
        for (std::size_t i = 0; i < mid.size(); ++i) {
            mid[i].x = 0.5f * (a[i].x + b[i].x);
            mid[i].y = 0.5f * (a[i].y + b[i].y);
            mid[i].z = 0.5f * (a[i].z + b[i].z);
        }
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            const uint32_t i = mesh.indices[t], j = mesh.indices[t + 1], k = mesh.indices[t + 2];
            const double ends = std::min(area(a[i], a[j], a[k]), area(b[i], b[j], b[k]));
            if (ends < 1e-6) continue;
            if (!inView(a[i]) && !inView(a[j]) && !inView(a[k]) && !inView(b[i]) && !inView(b[j]) && !inView(b[k]))
                continue;
            worst = std::min(worst, area(mid[i], mid[j], mid[k]) / ends);
        }
    }
    return worst;
}

struct MeshPicture {
    QImage image;
    double covered = 0;  // share of the pixels the mesh drew
};

inline QImage drawnDesktop(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool line = x % 16 == 0 || y % 16 == 0;
            const int r = 70 + 120 * x / width, g = 110 + 80 * y / height, b = 190;
            image.setPixel(x, y, line ? qRgb(235, 235, 235) : qRgb(r, g, b));
        }
    return image;
}

inline MeshPicture drawMesh(const BlenderMeshData& mesh, float progress, int width, int height,
                            bool drawBackdrops = false) {
    constexpr float halfWidth = 1.6f, eye = 4.0f, nearW = 2.5f, farW = 6.5f;
    const float b = 1.0f / (1.0f / farW - 1.0f / nearW), a = -b / nearW;
    const auto points = pointsAt(mesh, progress);
    struct Screen {
        float x, y, depth;
    };
    std::vector<Screen> screen(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const float w = eye - points[i].z;
        screen[i] = {(points[i].x / halfWidth * eye / w * 0.5f + 0.5f) * float(width),
                     (0.5f - points[i].y * eye / w * 0.5f) * float(height), a + b / w};
    }
    MeshPicture picture{drawnDesktop(width, height), 0};
    std::vector<float> depth(std::size_t(width) * height, 2.0f);
    std::vector<bool> drawn(depth.size(), false);
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const uint32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
        const auto &p0 = points[i0], &p1 = points[i1], &p2 = points[i2];
        // A backdrop far behind the screen shows what lies under the mesh, not the mesh (unless
        // the caller asks for it, for a backdrop that is drawn as a surface of its own).
        if (!drawBackdrops && p0.z <= -0.5f && p1.z <= -0.5f && p2.z <= -0.5f) continue;
        const std::array<float, 3> e1{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z}, e2{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
        std::array<float, 3> n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length < 1e-12f) continue;
        if (n[2] < 0) n = {-n[0], -n[1], -n[2]};
        const float lit = 0.35f + 0.65f * std::max(0.0f, (-0.45f * n[0] + 0.6f * n[1] + 1.0f * n[2]) / length / 1.25f);
        auto colour = [&](float u, float v) {
            const bool check = (int(std::floor(u * 16)) + int(std::floor(v * 10))) % 2;
            const float shade = lit * (check ? 0.8f : 1.0f);
            return qRgb(int(std::min(255.0f, 255 * mesh.tint[0] * shade)),
                        int(std::min(255.0f, 255 * mesh.tint[1] * shade)),
                        int(std::min(255.0f, 255 * mesh.tint[2] * shade)));
        };
        const Screen s0 = screen[i0], s1 = screen[i1], s2 = screen[i2];
        const float area = (s1.x - s0.x) * (s2.y - s0.y) - (s1.y - s0.y) * (s2.x - s0.x);
        if (std::abs(area) < 1e-9f) continue;
        const int x0 = std::max(0, int(std::floor(std::min({s0.x, s1.x, s2.x}))));
        const int x1 = std::min(width - 1, int(std::ceil(std::max({s0.x, s1.x, s2.x}))));
        const int y0 = std::max(0, int(std::floor(std::min({s0.y, s1.y, s2.y}))));
        const int y1 = std::min(height - 1, int(std::ceil(std::max({s0.y, s1.y, s2.y}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                const float w0 = ((s1.x - px) * (s2.y - py) - (s1.y - py) * (s2.x - px)) / area;
                const float w1 = ((s2.x - px) * (s0.y - py) - (s2.y - py) * (s0.x - px)) / area;
                const float w2 = 1 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                const float d = w0 * s0.depth + w1 * s1.depth + w2 * s2.depth;
                const std::size_t at = std::size_t(y) * width + x;
                if (d < 0 || d > 1 || d > depth[at]) continue;
                depth[at] = d;
                drawn[at] = true;
                picture.image.setPixel(x, y, colour(w0 * p0.u + w1 * p1.u + w2 * p2.u, w0 * p0.v + w1 * p1.v + w2 * p2.v));
            }
    }
    picture.covered = double(std::count(drawn.begin(), drawn.end(), true)) / double(drawn.size());
    return picture;
}

}  // namespace snoozle::testing
