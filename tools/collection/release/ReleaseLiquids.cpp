#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "tools/collection/release/ReleaseAssets.h"

namespace snoozle::collection::release {
namespace {

constexpr float pi = 3.14159265358979f;

using Colour = std::array<float, 4>;  // red, green, blue, alpha, 0 … 1

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float smooth(float a, float b, float x) {
    const float t = clamp01((x - a) / (b - a));
    return t * t * (3 - 2 * t);
}
float mix(float a, float b, float t) { return a + (b - a) * t; }

float hash(int x, int y, int seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xffffffu) / float(0xffffff);
}

// Value noise that repeats every `period` cells.
float noise(float x, float y, int period, int seed) {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    auto at = [&](int i, int j) {
        return hash(((i % period) + period) % period, ((j % period) + period) % period, seed);
    };
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    return mix(mix(at(x0, y0), at(x0 + 1, y0), sx), mix(at(x0, y0 + 1), at(x0 + 1, y0 + 1), sx), sy);
}

// Fractal noise over the unit square, repeating at its edges.
float fbm(float u, float v, int cells, int octaves, int seed) {
    float sum = 0, weight = 0.5f, total = 0;
    for (int o = 0; o < octaves; ++o) {
        const int period = cells << o;
        sum += weight * noise(u * float(period), v * float(period), period, seed + o);
        total += weight;
        weight *= 0.5f;
    }
    return sum / total;
}

uint8_t byte(float v) { return uint8_t(std::lround(clamp01(v) * 255.0f)); }

QImage picture(int width, int height, const std::function<Colour(float u, float v)>& paint) {
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const Colour c = paint((float(x) + 0.5f) / float(width), (float(y) + 0.5f) / float(height));
            for (int k = 0; k < 4; ++k) row[4 * x + k] = byte(c[size_t(k)]);
        }
    }
    return image;
}

Bytes png(const QImage& image) {
    return encodeImage(image, "PNG");
}

// A studio reflection seen on a glossy ball, by the surface's normal (x right, y up on the
// picture's centre): a soft box up and to the left, a strip light on the right, a dim floor.
// What the liquid's gloss reflects; it is dark where nothing is lit, so it can be added.
QImage bloodLight() {
    return picture(256, 256, [](float u, float v) {
        const float x = 2 * u - 1, y = 1 - 2 * v;
        const float r2 = x * x + y * y;
        if (r2 > 1) return Colour{0, 0, 0, 1};
        const float z = std::sqrt(1 - r2);
        // The soft box: a rounded window with a cross bar.
        const float bx = (x + 0.38f) / 0.26f, by = (y - 0.42f) / 0.2f;
        const float box = smooth(1.15f, 0.85f, std::max(std::abs(bx), std::abs(by)));
        const float bar = smooth(0.05f, 0.12f, std::abs(bx)) * smooth(0.05f, 0.14f, std::abs(by));
        float white = box * (0.55f + 0.45f * bar);
        // A narrow strip light on the right, and a soft spill around the box.
        white += 0.6f * smooth(0.09f, 0.0f, std::abs(x - 0.62f)) * smooth(0.75f, 0.3f, std::abs(y - 0.05f));
        white += 0.18f * std::exp(-((x + 0.38f) * (x + 0.38f) + (y - 0.42f) * (y - 0.42f)) / 0.12f);
        // Warm red light bounced from the liquid around, strongest at grazing angles.
        const float rim = std::pow(1 - z, 3.0f);
        const float floorGlow = smooth(-0.2f, -0.9f, y) * 0.25f;
        return Colour{clamp01(white + 0.55f * rim + floorGlow), clamp01(white + 0.06f * rim + 0.2f * floorGlow),
                      clamp01(white * 0.95f + 0.07f * rim + 0.2f * floorGlow), 1};
    });
}

// The film's detail in its own coordinates, repeating: red and green the slope of a pooled,
// rippled surface (0.5 level), blue its thickness, alpha the speckle of tiny clots.
Bytes bloodPool() {
    constexpr int side = 256;
    std::vector<float> height(std::size_t(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float u = float(x) / side, v = float(y) / side;
            // Long runs down the glass, a slow pooling swell and fine ripples.
            const float runs = fbm(u * 1.0f, v * 0.25f, 12, 3, 3);
            const float pools = fbm(u, v, 4, 3, 11);
            const float ripple = fbm(u, v, 24, 2, 17);
            height[std::size_t(y) * side + x] = 0.5f * runs + 0.35f * pools + 0.15f * ripple;
        }
    auto h = [&](int x, int y) { return height[std::size_t((y + side) % side) * side + std::size_t((x + side) % side)]; };
    Bytes pixels;
    pixels.reserve(std::size_t(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float sx = (h(x + 1, y) - h(x - 1, y)) * 6.0f, sy = (h(x, y + 1) - h(x, y - 1)) * 6.0f;
            const float u = float(x) / side, v = float(y) / side;
            const float clot = smooth(0.72f, 0.8f, fbm(u, v, 32, 2, 29));
            pixels.insert(pixels.end(), {byte(0.5f + sx), byte(0.5f + sy), byte(h(x, y)), byte(clot)});
        }
    KtxFile ktx;
    ktx.width = ktx.height = side;
    ktx.levels = {std::move(pixels)};
    return writeKtx1(ktx);
}

// Where a point of the closed venom film lies among its tendrils: the tendrils fan in from the
// edges to the middle, `along` 0 at the edge of the picture and 1 at the middle, `across` -1 … 1
// over one tendril. The same fan as the venom mesh (28 tendrils, x stretched by 1.1).
struct Fan {
    float along, across, radius;
};
Fan fanAt(float u, float v) {
    constexpr int tendrils = 28;
    const float x = (2 * u - 1) * 1.6f / 1.1f, y = 1 - 2 * v;
    const float r = std::sqrt(x * x + y * y);
    const float sector = 2 * pi / tendrils;
    float a = std::atan2(y, x) / sector;
    const float across = 2 * (a - std::round(a));
    return {clamp01(1 - r / 2.2f), across, r};
}

// The venom film's paint: glossy black with a cold blue sheen, veined. Each tendril is round: a
// broad soft sheen across it and a sharp wet line, both on its lit (upper left) side; the grooves
// between tendrils are darkest. In the middle, where they meet, a smooth pool with a bright ring.
// Full coverage.
QImage venomMicro() {
    return picture(512, 320, [](float u, float v) {
        const Fan f = fanAt(u, v);
        const float veins = std::abs(fbm(u * 1.6f, v, 16, 3, 41) - 0.5f);
        const float vein = smooth(0.05f, 0.0f, veins);
        const float grain = fbm(u * 1.6f, v, 48, 2, 43);
        const float pool = smooth(0.3f, 0.1f, f.radius);
        // A glossy band down each tendril's lit side, with a sharp wet line in it; dark elsewhere.
        const float band = smooth(0.6f, 0.4f, std::abs(f.across + 0.2f)) * (1 - pool);
        const float ridge = std::exp(-std::pow((f.across + 0.25f) / 0.13f, 2.0f)) * (1 - pool);
        const float groove = smooth(0.75f, 1.0f, std::abs(f.across)) * (1 - pool);
        const float ring = std::exp(-std::pow((f.radius - 0.24f) / 0.04f, 2.0f));
        // The pool mirrors a window: a bright pane up and to the left of the middle.
        const float px = (u - 0.5f) * 1.6f, py = v - 0.5f;
        const float pane = smooth(0.02f, 0.0f, std::max(std::abs(px + 0.04f) - 0.06f, std::abs(py + 0.03f) - 0.05f)) * pool;
        float shine = (0.42f + 0.1f * grain) * band + 0.3f * ridge + 0.55f * ring + 0.55f * pane;
        shine *= 1 - 0.6f * vein;
        const float base = 0.035f + 0.02f * grain - 0.02f * groove;
        return Colour{base + 0.82f * shine, base + 0.88f * shine, base * 1.3f + 1.05f * shine + 0.02f * vein, 1};
    });
}

// The venom film's light: 0.5 as painted; darker in the grooves between tendrils and towards the
// lower right, brighter up and to the left.
QImage venomLight() {
    return picture(512, 320, [](float u, float v) {
        const Fan f = fanAt(u, v);
        const float pool = smooth(0.3f, 0.1f, f.radius);
        const float groove = smooth(0.6f, 1.0f, std::abs(f.across)) * (1 - pool);
        const float side = 0.12f * ((0.5f - u) + (0.5f - v));
        const float l = 0.5f + side - 0.22f * groove + 0.05f * (fbm(u * 1.6f, v, 8, 2, 47) - 0.5f);
        return Colour{l, l, l * 1.04f, 1};
    });
}

}  // namespace

std::map<std::string, Bytes> liquidAssets() {
    return {
        {"blood-v2-light.png", png(bloodLight())},
        {"blood-v2-pool.ktx", bloodPool()},
        {"venom-micro.png", png(venomMicro())},
        {"venom-light.png", png(venomLight())},
    };
}

}  // namespace snoozle::collection::release
