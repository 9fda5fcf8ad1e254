// The textures every catalog frame may bind, whatever the style: the glyph atlas, the vacuum and
// pit-door surfaces, the sea lace, the exposure ramp, the flow field, the aura fill and the ribbon
// print.
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <random>

#include "tools/collection/release/ReleaseAssets.h"

namespace snoozle::collection::release {
namespace {

Bytes encoded(const QImage& image, const char* format = "PNG") {
    return encodeImage(image, format);
}

// Smooth value noise in 0 … 1 that repeats every `period` cells.
double tiledNoise(double x, double y, int period, uint32_t seed) {
    const auto lattice = [&](int i, int j) {
        uint32_t h = uint32_t((i % period + period) % period) * 73856093u ^ uint32_t((j % period + period) % period) * 19349663u ^ seed;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        return double(h & 0xffff) / 65535.0;
    };
    const int i = int(std::floor(x)), j = int(std::floor(y));
    const double fx = x - i, fy = y - j;
    const double u = fx * fx * (3 - 2 * fx), v = fy * fy * (3 - 2 * fy);
    const double a = lattice(i, j), b = lattice(i + 1, j), c = lattice(i, j + 1), d = lattice(i + 1, j + 1);
    return a + (b - a) * u + (c - a) * v + (a - b - c + d) * u * v;
}

double fbm(double x, double y, int period, uint32_t seed) {
    double sum = 0, amplitude = 0.5;
    for (int o = 0; o < 4; ++o, x *= 2, y *= 2, period *= 2, amplitude *= 0.5)
        sum += amplitude * tiledNoise(x, y, period, seed + uint32_t(o));
    return sum / 0.9375;
}

// 16 × 16 glyphs of a made-up script on black: strokes on a 4 × 6 grid, white, for the code rain.
QImage codeGlyphs() {
    const int cell = 32;
    QImage image(cell * 16, cell * 16, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    std::mt19937 random(42);
    for (int g = 0; g < 256; ++g) {
        const double x0 = (g % 16) * cell + 7, y0 = (g / 16) * cell + 4;
        QPainterPath path;
        const int strokes = 2 + int(random() % 3);
        for (int s = 0; s < strokes; ++s) {
            const auto at = [&] { return QPointF(x0 + (random() % 4) * 6.0, y0 + (random() % 5) * 6.0); };
            path.moveTo(at());
            path.lineTo(at());
            if (random() % 2) path.lineTo(at());
        }
        painter.drawPath(path);
    }
    return image;
}

// Brushed steel with faint rings, for the vacuum chamber.
QImage vacuumSurface() {
    QImage image(256, 256, QImage::Format_RGB32);
    std::mt19937 random(7);
    std::vector<double> streaks(256);
    for (auto& s : streaks) s = std::uniform_real_distribution<double>(-1, 1)(random);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const double brushed = 0.06 * streaks[y] + 0.04 * (fbm(x / 64.0, y / 4.0, 4, 3) - 0.5);
            const double ring = 0.05 * std::cos(std::hypot(x - 128.0, y - 128.0) / 3.0);
            const int v = std::clamp(int(255 * (0.62 + brushed + ring)), 0, 255);
            image.setPixel(x, y, qRgb(v, v, std::min(255, v + 6)));
        }
    return image;
}

// Foam lace on water: bright threads where cells of noise meet, clear water between.
QImage seaLace() {
    QImage image(256, 256, QImage::Format_ARGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const double n = fbm(x / 32.0, y / 32.0, 8, 11);
            const double thread = std::exp(-std::pow((n - 0.5) / 0.035, 2));
            const int a = std::clamp(int(255 * thread), 0, 255);
            image.setPixel(x, y, qRgba(235, 248, 255, a));
        }
    return image;
}

// A pit-garage roller door: horizontal ribs of painted steel with a darker seam between them.
QImage pitDoor() {
    QImage image(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y) {
        const double rib = std::fmod(y, 16.0) / 16.0;
        const double shade = 0.55 + 0.35 * std::sin(rib * M_PI) - (rib > 0.92 ? 0.35 : 0.0);
        for (int x = 0; x < 256; ++x) {
            const double grain = 0.04 * (fbm(x / 16.0, y / 64.0, 16, 5) - 0.5);
            image.setPixel(x, y, qRgb(std::clamp(int(255 * (shade + grain) * 0.85), 0, 255),
                                      std::clamp(int(255 * (shade + grain) * 0.18), 0, 255),
                                      std::clamp(int(255 * (shade + grain) * 0.14), 0, 255)));
        }
    }
    return image;
}

// The light of the jump to hyperspace along the radius: dark at the centre, a white rim, blue beyond.
QImage hyperspaceExposure() {
    QImage image(256, 4, QImage::Format_RGB32);
    for (int x = 0; x < 256; ++x) {
        const double r = x / 255.0;
        const double white = std::exp(-std::pow((r - 0.35) / 0.12, 2));
        const double blue = std::clamp((r - 0.2) * 1.2, 0.0, 1.0);
        for (int y = 0; y < 4; ++y)
            image.setPixel(x, y, qRgb(std::clamp(int(255 * (white + 0.2 * blue)), 0, 255),
                                      std::clamp(int(255 * (white + 0.45 * blue)), 0, 255),
                                      std::clamp(int(255 * (white + 0.9 * blue)), 0, 255)));
    }
    return image;
}

// A swirling flow field: the direction of flow in red and green (0.5 = still), its speed in blue.
QImage studioFlow() {
    QImage image(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const double e = 1.0;
            const double n = fbm(x / 64.0, y / 64.0, 4, 21);
            const double dx = fbm((x + e) / 64.0, y / 64.0, 4, 21) - n;
            const double dy = fbm(x / 64.0, (y + e) / 64.0, 4, 21) - n;
            // Along the contour lines of the noise: a curl that never converges.
            const double len = std::max(std::hypot(dx, dy), 1e-6);
            image.setPixel(x, y, qRgb(int(127.5 + 127 * dy / len), int(127.5 - 127 * dx / len),
                                      std::clamp(int(255 * std::min(len * 40.0, 1.0)), 0, 255)));
        }
    return image;
}

// A soft violet-to-gold fill with slow clouds, for the aura.
QImage auraFill() {
    QImage image(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const double n = fbm(x / 64.0, y / 64.0, 4, 31);
            const double t = std::clamp(0.6 * y / 255.0 + 0.4 * n, 0.0, 1.0);
            image.setPixel(x, y, qRgb(int(120 + 120 * t), int(60 + 130 * t * t), int(200 - 120 * t)));
        }
    return image;
}

// The ribbon print: bands of the spectrum, each with a brighter edge.
QImage spectralRibbons() {
    QImage image(256, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            const QColor hue = QColor::fromHsvF(float(x) / 256.0f, 0.8f, 1.0f);
            const double edge = 0.6 + 0.4 * std::pow(std::sin(M_PI * y / 63.0), 0.5);
            image.setPixel(x, y, qRgb(int(hue.red() * edge), int(hue.green() * edge), int(hue.blue() * edge)));
        }
    return image;
}

}  // namespace

std::map<std::string, Bytes> sharedAssets() {
    return {
        {"code-glyphs.png", encoded(codeGlyphs())},
        {"vacuum-surface.png", encoded(vacuumSurface())},
        {"sea-lace.png", encoded(seaLace())},
        {"pit-door.png", encoded(pitDoor())},
        {"hyperspace-exposure.png", encoded(hyperspaceExposure())},
        {"studio-flow.png", encoded(studioFlow())},
        {"aura-fill.png", encoded(auraFill())},
        {"spectral-ribbons.png", encoded(spectralRibbons())},
    };
}

}  // namespace snoozle::collection::release
