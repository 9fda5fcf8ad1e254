#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>

#include "tools/collection/release/ReleaseAssets.h"

namespace snoozle::collection::release {
namespace {

constexpr double pi = 3.14159265358979;

double hash(int x, int y, int seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double(h ^ (h >> 16)) / 4294967295.0;
}

// Smooth value noise that repeats every `period` cells in both directions.
double noise(double x, double y, int period, int seed) {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    auto at = [&](int i, int j) {
        return hash(((i % period) + period) % period, ((j % period) + period) % period, seed);
    };
    const double a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

double fbm(double x, double y, int period, int seed, int octaves) {
    double sum = 0, weight = 0.5, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += weight * noise(x, y, period, seed + o);
        total += weight;
        x *= 2;
        y *= 2;
        period *= 2;
        weight *= 0.5;
    }
    return sum / total;
}

uint8_t byte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

Bytes encode(const QImage& picture, const char* format) {
    return encodeImage(picture, format);
}

// RGBA8 rows, top first, from a picture.
Bytes pixels(const QImage& picture) {
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    Bytes out;
    out.reserve(std::size_t(rgba.width()) * rgba.height() * 4);
    for (int y = 0; y < rgba.height(); ++y) {
        const auto* row = rgba.constScanLine(y);
        out.insert(out.end(), row, row + 4 * rgba.width());
    }
    return out;
}

// Level 0 and every level below it, each the 2 × 2 mean of the one above.
std::vector<Bytes> mipChain(Bytes level, uint32_t width, uint32_t height) {
    std::vector<Bytes> levels{level};
    while (width > 1 || height > 1) {
        const uint32_t w = std::max(1u, width / 2), h = std::max(1u, height / 2);
        Bytes next(std::size_t(w) * h * 4);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) {
                    unsigned sum = 0;
                    for (uint32_t dy = 0; dy < 2; ++dy)
                        for (uint32_t dx = 0; dx < 2; ++dx) {
                            const uint32_t sx = std::min(2 * x + dx, width - 1), sy = std::min(2 * y + dy, height - 1);
                            sum += levels.back()[(std::size_t(sy) * width + sx) * 4 + std::size_t(c)];
                        }
                    next[(std::size_t(y) * w + x) * 4 + std::size_t(c)] = uint8_t((sum + 2) / 4);
                }
        levels.push_back(std::move(next));
        width = w;
        height = h;
    }
    return levels;
}

// A dim, warm room all round the eye, as a panorama: across is the direction round (the middle
// column behind the eye), down from straight up to straight down. Strings of festoon lamps sag
// across the upper half; their light pools on a wooden floor.
Bytes festoonRoom() {
    constexpr int width = 256, height = 128;
    QImage room(width, height, QImage::Format_RGB32);
    const double horizon = 0.56 * height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double r, g, b;
            const double u = double(x) / width;
            if (y < 0.2 * height) {  // the ceiling, beams across it
                const double beam = 0.6 + 0.4 * std::pow(std::abs(std::sin(u * pi * 12)), 0.3);
                r = 0.07 * beam, g = 0.045 * beam, b = 0.03 * beam;
            } else if (y < horizon) {  // brick walls
                const double course = double(y) / 5.0;
                const double shift = (int(course) % 2) * 0.5;
                const double bx = u * 64 + shift;
                const bool mortar = course - std::floor(course) < 0.18 || bx - std::floor(bx) < 0.08;
                const double tone = 0.75 + 0.5 * hash(int(bx), int(course), 3);
                const double warm = 1.0 - (y - 0.2 * height) / (horizon - 0.2 * height) * 0.3;
                if (mortar) r = 0.09, g = 0.07, b = 0.05;
                else r = 0.20 * tone * warm, g = 0.085 * tone * warm, b = 0.05 * tone * warm;
            } else {  // the floor, planks running away from the eye
                const double plank = u * 40;
                const double grain = fbm(u * 160, double(y) * 0.4, 160, 11, 3);
                const double seam = plank - std::floor(plank) < 0.06 ? 0.6 : 1.0;
                const double tone = (0.8 + 0.4 * hash(int(plank), 0, 5)) * (0.7 + 0.5 * grain) * seam;
                r = 0.22 * tone, g = 0.12 * tone, b = 0.06 * tone;
            }
            room.setPixel(x, y, qRgb(byte(r), byte(g), byte(b)));
        }
    QPainter painter(&room);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    // Four strings, each sagging between posts, lamps every few pixels.
    struct String {
        double from, to, top, sag;
    };
    const String strings[] = {{-0.1, 0.45, 0.22, 0.09}, {0.3, 0.8, 0.18, 0.11}, {0.62, 1.1, 0.24, 0.08},
                              {0.05, 0.95, 0.34, 0.06}};
    auto lamp = [&](double x, double y, double radius, double alpha) {
        QRadialGradient glow(QPointF(x, y), radius);
        glow.setColorAt(0.0, QColor(255, 236, 190, int(255 * alpha)));
        glow.setColorAt(0.12, QColor(255, 205, 130, int(230 * alpha)));
        glow.setColorAt(0.4, QColor(190, 110, 40, int(70 * alpha)));
        glow.setColorAt(1.0, QColor(0, 0, 0, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        for (double shift : {-double(width), 0.0, double(width)})  // seamless round the back
            painter.drawEllipse(QPointF(x + shift, y), radius, radius);
    };
    for (const auto& s : strings) {
        const int lamps = int((s.to - s.from) * 30);
        QPainterPath wire;
        for (int k = 0; k <= 60; ++k) {
            const double t = k / 60.0;
            const QPointF at((s.from + (s.to - s.from) * t) * width, (s.top + s.sag * 4 * t * (1 - t)) * height);
            if (k == 0) wire.moveTo(at);
            else wire.lineTo(at);
        }
        painter.setPen(QPen(QColor(40, 30, 22), 0.7));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(wire);
        for (int k = 0; k < lamps; ++k) {
            const double t = (k + 0.5) / lamps;
            const double x = (s.from + (s.to - s.from) * t) * width;
            const double y = (s.top + s.sag * 4 * t * (1 - t)) * height + 1.5;
            lamp(x, y, 5.5, 1.0);
            // Its pool of light on the floor, softer and further down.
            lamp(x, horizon + (height - horizon) * (0.25 + 0.5 * (y / height)), 9.0, 0.22);
        }
    }
    painter.end();

    KtxFile ktx;
    ktx.width = width;
    ktx.height = height;
    ktx.levels = mipChain(pixels(room), width, height);
    return writeKtx1(ktx);
}

// The moulded surface of the toy bricks, repeating: red the shallow ripple of the mould, green fine
// speckle, blue the scuffs of play.
Bytes bricksResin() {
    constexpr int side = 256;
    QImage resin(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double ripple = fbm(x / 32.0, y / 32.0, 8, 21, 4);
            const double speckle = hash(x, y, 4) > 0.93 ? 0.4 + 0.6 * hash(x, y, 5) : 0.5 * fbm(x / 4.0, y / 4.0, 64, 6, 2);
            const double scuffLine = std::abs(std::sin((x * 0.8 + y * 0.35) / side * 2 * pi * 3 + 6 * fbm(x / 64.0, y / 64.0, 4, 7, 2)));
            const double scuff = std::pow(1 - scuffLine, 24) * fbm(x / 16.0, y / 16.0, 16, 8, 3);
            resin.setPixel(x, y, qRgb(byte(ripple), byte(speckle), byte(scuff * 1.6)));
        }
    return encode(resin, "PNG");
}

// An extrusion rig: gel pressed out along the bottom edge, the ports in the middle a little
// quicker than those at the sides, every few ports a quicker one that pushes up a lobe.
std::string slimeRig() {
    nlohmann::json rig = {{"capacity", 1.14}, {"mobility", 3.5}, {"yieldSlope", 0.035}, {"creep", 0.8},
                          {"adhesion", 0.16}, {"slipRate", 8.0}};
    rig["ports"] = nlohmann::json::array();
    for (int i = 0; i < 25; ++i) {
        const double x = (i + 0.5) / 25.0;
        const double centre = 1.0 - std::abs(x - 0.5) * 1.2;
        const double lobe = 0.5 + 0.5 * std::sin(i * 0.95 + 0.7);  // a lobe every six or seven ports
        rig["ports"].push_back({{"inlet", 1.2 + 2.2 * centre * (0.6 + 0.4 * lobe)},
                                {"opening", 0.25 + 0.5 * (1 - lobe)},
                                {"grip", 0.35 + 0.4 * lobe},
                                {"contact", 0.35 + 0.45 * hash(i, 0, 9)}});
    }
    return rig.dump();
}

// Veils for the gel, repeating: red and green two layers of wavy ribbons rising through it, blue a
// fine caustic shimmer.
Bytes slimeVeils() {
    constexpr int side = 256;
    Bytes level(std::size_t(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double u = double(x) / side, v = double(y) / side;
            auto ribbons = [&](int seed, double count) {
                const double wave = 0.12 * std::sin(2 * pi * (v * 2 + seed * 0.3)) + 0.25 * (fbm(u * 4, v * 4, 4, seed, 3) - 0.5);
                const double s = std::abs(std::sin(pi * count * (u + wave)));
                return std::pow(1 - s, 6) * (0.6 + 0.4 * fbm(u * 8, v * 2, 8, seed + 3, 2));
            };
            const double caustic = std::pow(1 - std::abs(2 * fbm(u * 12, v * 12, 12, 31, 3) - 1), 8);
            uint8_t* p = &level[(std::size_t(y) * side + std::size_t(x)) * 4];
            p[0] = byte(ribbons(41, 3));
            p[1] = byte(ribbons(53, 5));
            p[2] = byte(caustic);
            p[3] = 255;
        }
    KtxFile ktx;
    ktx.width = ktx.height = side;
    ktx.levels = {std::move(level)};
    return writeKtx1(ktx);
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

std::map<std::string, Bytes> blockAssets() {
    return {{"festoon-room.ktx", festoonRoom()},
            {"bricks-v1-resin.png", bricksResin()},
            {"slime-v2-motion.json", text(slimeRig())},
            {"slime-v2-veils.ktx", slimeVeils()}};
}

}  // namespace snoozle::collection::release
