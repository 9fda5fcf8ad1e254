// The pictures of the ball styles: paint and light laid over the closed leather and stitched
// meshes (the pictures span the shut screen, u right and v down), and the studio leather's grain.
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include "tools/collection/release/BallGeometry.h"
#include "tools/collection/release/ReleaseAssets.h"

namespace snoozle::collection::release {
namespace {

using balls::Point;

constexpr int width = 512, height = 320;
constexpr float pi = 3.14159265f;

struct Rgb {
    float r = 0, g = 0, b = 0;
    Rgb operator*(float s) const { return {r * s, g * s, b * s}; }
    Rgb operator+(Rgb o) const { return {r + o.r, g + o.g, b + o.b}; }
};
Rgb mix(Rgb a, Rgb b, float t) { return a * (1 - t) + b * t; }

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float smoothstep(float a, float b, float v) {
    const float t = clamp01((v - a) / (b - a));
    return t * t * (3 - 2 * t);
}
float linearToSrgb(float c) {
    c = clamp01(c);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
}

// The screen place of a picture's pixel centre.
Point placeOf(int px, int py, int w, int h) {
    const float u = (float(px) + 0.5f) / float(w), v = (float(py) + 0.5f) / float(h);
    return {u * 2 * balls::halfWidth - balls::halfWidth, 1 - 2 * v};
}

uint32_t hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
float hash01(int x, int y, uint32_t seed) {
    return float(hash(uint32_t(x) * 73856093U ^ uint32_t(y) * 19349663U ^ seed * 83492791U) & 0xffffff) / 16777216.0f;
}

// Smooth value noise, repeating every `period` cells.
float noise(float x, float y, uint32_t seed, int period = 1 << 20) {
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const float fx = x - float(ix), fy = y - float(iy);
    auto at = [&](int i, int j) {
        return hash01(((i % period) + period) % period, ((j % period) + period) % period, seed);
    };
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * sx;
    const float b = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * sx;
    return a + (b - a) * sy;
}

// Pebbles: a round bump around a jittered point of each cell, repeating every `period` cells.
float pebbles(float x, float y, int periodX, int periodY, uint32_t seed) {
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    float height = 0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const int cx = ix + i, cy = iy + j;
            const int wx = ((cx % periodX) + periodX) % periodX, wy = ((cy % periodY) + periodY) % periodY;
            const float px = float(cx) + 0.2f + 0.6f * hash01(wx, wy, seed);
            const float py = float(cy) + 0.2f + 0.6f * hash01(wx, wy, seed + 7);
            const float radius = 0.5f + 0.18f * hash01(wx, wy, seed + 13);
            const float d = std::hypot(x - px, y - py) / radius;
            if (d < 1) height = std::max(height, std::sqrt(1 - d * d));
        }
    return height;
}

// A curve as a polyline, and the distance of a point from it.
struct Curve {
    std::vector<Point> points;
    float distance(Point p) const {
        float best = 1e9f;
        for (std::size_t k = 0; k + 1 < points.size(); ++k) {
            const Point a = points[k], b = points[k + 1];
            const float ex = b.x - a.x, ey = b.y - a.y;
            const float t = clamp01(((p.x - a.x) * ex + (p.y - a.y) * ey) / std::max(ex * ex + ey * ey, 1e-12f));
            best = std::min(best, std::hypot(p.x - a.x - ex * t, p.y - a.y - ey * t));
        }
        return best;
    }
};

Curve traced(const std::function<Point(float)>& along, int steps = 160) {
    Curve c;
    for (int k = 0; k <= steps; ++k) c.points.push_back(along(float(k) / float(steps)));
    return c;
}

// The seams of the leather ball: down the middle, across, and the curved side seams.
struct LeatherSeams {
    std::vector<Curve> main, side;
    LeatherSeams() {
        for (int quarter : {0, 2}) main.push_back(traced([=](float t) { return balls::quarterPoint(quarter, 0, t); }));
        for (int quarter : {0, 1}) main.push_back(traced([=](float t) { return balls::quarterPoint(quarter, t, 0); }));
        for (int quarter = 0; quarter < 4; ++quarter)
            side.push_back(traced([=](float t) { return balls::quarterPoint(quarter, balls::sideSeam(t), t); }));
    }
    float distance(Point p) const {
        float d = 1e9f;
        for (const Curve& c : main) d = std::min(d, c.distance(p));
        for (const Curve& c : side) d = std::min(d, c.distance(p));
        return d;
    }
};

constexpr float leatherSeam = 0.03f;  // half the width of the rubber channel

// The ball's roundness over the shut screen: a key light from the upper left, falling off to the rim.
float roundness(Point p) {
    const float nx = p.x / (balls::halfWidth * 1.15f), ny = p.y / 1.15f;
    const float r2 = nx * nx + ny * ny;
    const float nz = std::sqrt(std::max(0.0f, 1 - std::min(r2, 1.0f)));
    const float key = std::max(0.0f, -0.45f * nx + 0.5f * ny + 0.74f * nz);
    return 0.74f + 0.5f * key;
}

// Relief of a height function: light from the upper left across its slope, from its values a step apart.
float relief(const std::function<float(float, float)>& h, float x, float y, float step) {
    const float dx = h(x + step, y) - h(x - step, y), dy = h(x, y + step) - h(x, y - step);
    return (-dx + dy) / (2 * step);
}

Bytes encoded(const QImage& image, const char* format, int quality = -1) {
    return encodeImage(image, format, quality);
}

// A picture from a colour per pixel; paint pictures store colours as sRGB, light pictures as they are.
QImage picture(int w, int h, bool srgb, const std::function<Rgb(int, int)>& at) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const Rgb c = at(x, y);
            auto byte = [&](float v) { return int(std::lround(255 * (srgb ? linearToSrgb(v) : clamp01(v)))); };
            row[x] = qRgb(byte(c.r), byte(c.g), byte(c.b));
        }
    }
    return image;
}

// Leather: orange with a mottle of darker and paler hides; rubber channels along the seams.
QImage basketballPaint(const LeatherSeams& seams) {
    const Rgb leather{0.84f, 0.33f, 0.08f}, pale{0.93f, 0.45f, 0.14f}, rubber{0.012f, 0.01f, 0.009f};
    return picture(width, height, true, [&](int px, int py) {
        const Point p = placeOf(px, py, width, height);
        const float mottle = noise(p.x * 3.1f, p.y * 3.1f, 11) * 0.6f + noise(p.x * 9, p.y * 9, 12) * 0.4f;
        Rgb c = mix(leather, pale, mottle);
        // Pebbles catch a paler tone on their tops.
        c = c * (0.9f + 0.16f * pebbles(p.x * 40, p.y * 40, 1 << 20, 1 << 20, 21));
        const float d = seams.distance(p);
        return mix(c, rubber, 1 - smoothstep(leatherSeam - 0.004f, leatherSeam + 0.004f, d));
    });
}

// The leather's light: the ball's roundness, the leather rolling down into the channels, the
// pebbles' relief and a sheen on the rubber.
QImage basketballLight(const LeatherSeams& seams) {
    return picture(width, height, false, [&](int px, int py) {
        const Point p = placeOf(px, py, width, height);
        const float d = seams.distance(p);
        float l = roundness(p);
        if (d > leatherSeam) {
            // The leather's edge rounds down into the channel: a lit lip and a shadowed fall.
            const float edge = (d - leatherSeam) / 0.05f;
            l *= edge < 1 ? 0.72f + 0.28f * std::sqrt(edge) + 0.25f * std::exp(-40 * (edge - 0.35f) * (edge - 0.35f)) : 1.0f;
            l *= 1 + 0.55f * relief([](float x, float y) { return pebbles(x * 40, y * 40, 1 << 20, 1 << 20, 21); }, p.x, p.y, 0.004f) * 0.008f;
        } else {
            // The rubber: a groove, lit along its upper side.
            const float across = d / leatherSeam;
            l *= 0.7f + 0.5f * std::exp(-6 * (across - 0.5f) * (across - 0.5f));
        }
        const float half = 0.5f * l;
        return Rgb{half * 1.04f, half, half * 0.95f};
    });
}

// The studio leather's grain: red the pebbles (repeating across the picture, for tiling), green how
// deep the seams lie, blue the scuffs of a played ball.
QImage basketballGrain(const LeatherSeams& seams) {
    constexpr int across = 40, down = 25;  // square cells
    return picture(width, height, false, [&](int px, int py) {
        const float gx = (float(px) + 0.5f) / float(width) * across, gy = (float(py) + 0.5f) / float(height) * down;
        const float pebble = pebbles(gx, gy, across, down, 31);
        const Point p = placeOf(px, py, width, height);
        const float d = seams.distance(p);
        const float groove = 1 - smoothstep(0.0f, leatherSeam + 0.03f, d);
        const float scuff = smoothstep(0.62f, 0.8f, noise(p.x * 5, p.y * 5, 41) * 0.7f + noise(p.x * 23, p.y * 23, 42) * 0.3f);
        return Rgb{pebble, groove * groove * (3 - 2 * groove), scuff};
    });
}

// The stitched ball's panels: which one a point lies in, how far from its edge, and where along it.
struct HexPlace {
    const balls::HexCell* cell = nullptr;
    float edge = 1;   // distance to the nearest edge
    float along = 0;  // place along that edge, from its middle
    Point centre;
};

HexPlace hexPlace(const std::vector<balls::HexCell>& cells, Point p) {
    const balls::HexCell* first = nullptr;
    float best = 1e9f;
    for (const auto& c : cells) {
        const float d = std::hypot(p.x - c.centre.x, p.y - c.centre.y);
        if (d < best) best = d, first = &c;
    }
    HexPlace place{first, 1e9f, 0, first->centre};
    for (const auto& c : cells) {
        if (&c == first) continue;
        const float ex = c.centre.x - first->centre.x, ey = c.centre.y - first->centre.y, len = std::hypot(ex, ey);
        if (len > 2.2f * balls::hexSize) continue;
        // Distance to the bisector of the two centres.
        const float mx = 0.5f * (c.centre.x + first->centre.x), my = 0.5f * (c.centre.y + first->centre.y);
        const float edge = -((p.x - mx) * ex + (p.y - my) * ey) / len;
        if (edge < place.edge) {
            place.edge = edge;
            place.along = (-(p.x - mx) * ey + (p.y - my) * ex) / len;
        }
    }
    return place;
}

constexpr float stitchSeam = 0.009f;  // half the width of the seam between two panels

// Black and white panels, a dark seam between them and a row of stitches on either side.
QImage footballPaint(const std::vector<balls::HexCell>& cells) {
    const Rgb white{0.82f, 0.82f, 0.8f}, black{0.018f, 0.019f, 0.022f}, seam{0.012f, 0.012f, 0.012f};
    return picture(width, height, true, [&](int px, int py) {
        const Point p = placeOf(px, py, width, height);
        const HexPlace h = hexPlace(cells, p);
        const float wear = noise(p.x * 7, p.y * 7, 51);
        Rgb c = h.cell->black ? black : white * (0.96f + 0.05f * wear);
        const bool stitch = std::abs(h.edge - 0.024f) < 0.0045f && std::fmod(std::abs(h.along) + 0.1f, 0.034f) < 0.017f;
        if (stitch) c = h.cell->black ? Rgb{0.2f, 0.2f, 0.2f} : Rgb{0.3f, 0.3f, 0.31f};
        return mix(c, seam, 1 - smoothstep(stitchSeam - 0.003f, stitchSeam + 0.003f, h.edge));
    });
}

// Each panel puffed like a cushion, the seams pressed in, the ball's roundness over all.
QImage footballLight(const std::vector<balls::HexCell>& cells) {
    return picture(width, height, false, [&](int px, int py) {
        const Point p = placeOf(px, py, width, height);
        const HexPlace h = hexPlace(cells, p);
        float l = roundness(p);
        // The cushion: lit on its upper-left side.
        const float dx = (p.x - h.centre.x) / balls::hexSize, dy = (p.y - h.centre.y) / balls::hexSize;
        l *= 1 + 0.2f * (-0.6f * dx + 0.7f * dy) * std::min(1.0f, std::hypot(dx, dy));
        l *= 0.55f + 0.45f * smoothstep(0.0f, 0.05f, h.edge);
        if (std::abs(h.edge - 0.024f) < 0.0045f && std::fmod(std::abs(h.along) + 0.1f, 0.034f) < 0.017f) l *= 0.8f;
        const float half = 0.5f * l;
        return Rgb{half, half, half * 1.02f};
    });
}

}  // namespace

std::map<std::string, Bytes> ballAssets() {
    const LeatherSeams seams;
    const auto cells = balls::hexCells();
    std::map<std::string, Bytes> files;
    files["basketball-v2.jpg"] = encoded(basketballPaint(seams), "jpg", 90);
    files["basketball-v2-light.png"] = encoded(basketballLight(seams), "png");
    files["basketball-pro-grain.png"] = encoded(basketballGrain(seams), "png");
    files["football.jpg"] = encoded(footballPaint(cells), "jpg", 90);
    files["football-light.png"] = encoded(footballLight(cells), "png");
    return files;
}

}  // namespace snoozle::collection::release
