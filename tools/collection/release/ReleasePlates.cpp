#include "tools/collection/release/ReleasePlates.h"
#include "tools/collection/release/ValueNoise.h"

#include "tools/collection/release/GarlandModel.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <array>
#include <random>

namespace snoozle::collection::release {
namespace {

constexpr int width = 640, height = 400, frames = 24;
// The garland's rows are sampled at 120 steps: its plates' frame count less one divides 120.
constexpr int garlandFrames = 25;
// Dust is soft: a smaller plate, drawn larger, loses nothing.
constexpr int dustWidth = 480, dustHeight = 300;
constexpr float pi = 3.14159265358979f;

float fractal(float x, float y, uint32_t seed) {
    return 0.55f * noise(x, y, seed) + 0.3f * noise(2.1f * x, 2.1f * y, seed + 1) + 0.15f * noise(4.3f * x, 4.3f * y, seed + 2);
}

// Straight-alpha bytes, red, green, blue, alpha.
Bytes bytesOf(const QImage& image) {
    const QImage straight = image.convertToFormat(QImage::Format_RGBA8888);
    Bytes out(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) std::memcpy(out.data() + std::size_t(y) * width * 4, straight.constScanLine(y), std::size_t(width) * 4);
    return out;
}

// Frames at half the width and height: light that is soft loses nothing and takes a quarter of the room.
std::vector<Bytes> halved(const std::vector<Bytes>& frames) {
    std::vector<Bytes> out;
    for (const auto& frame : frames) {
        const QImage full(frame.data(), width, height, width * 4, QImage::Format_RGBA8888);
        const QImage half = full.convertToFormat(QImage::Format_RGBA8888_Premultiplied)
                                .scaled(width / 2, height / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGBA8888);
        Bytes bytes(std::size_t(width / 2) * (height / 2) * 4);
        for (int y = 0; y < height / 2; ++y)
            std::memcpy(bytes.data() + std::size_t(y) * (width / 2) * 4, half.constScanLine(y), std::size_t(width / 2) * 4);
        out.push_back(std::move(bytes));
    }
    return out;
}

// Frames drawn with a painter on a clear picture, antialiased.
std::vector<Bytes> paintedFrames(const std::function<void(QPainter&, int frame, float p)>& draw, int count = frames) {
    std::vector<Bytes> out;
    for (int frame = 0; frame < count; ++frame) {
        QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, frame, float(frame) / float(count - 1));
        painter.end();
        out.push_back(bytesOf(image));
    }
    return out;
}

// A spruce sprig: a twig with needles on both sides, drawn around the origin, pointing along +x.
void sprig(QPainter& painter, float length, const QColor& needle, const QColor& twig, bool snow) {
    painter.setPen(QPen(twig, 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(-length / 2, 0), QPointF(length / 2, 0));
    for (int i = 0; i < 14; ++i) {
        const float x = -length / 2 + length * (float(i) + 0.5f) / 14;
        const float reach = 0.28f * length * (1 - 0.5f * std::abs(x) / length);
        for (float side : {-1.0f, 1.0f}) {
            painter.setPen(QPen(needle, 1.6, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(x, 0), QPointF(x + 0.35f * reach, side * reach));
            if (snow && i % 4 == 1) {
                painter.setPen(QPen(QColor(232, 240, 250), 1.7, Qt::SolidLine, Qt::RoundCap));
                painter.drawPoint(QPointF(x + 0.35f * reach, side * reach));
            }
        }
    }
}

// Sprigs tumbling down the screen and heaping up from the bottom until the heap fills the screen.
// `snowy` dusts the sprigs and lets snow fall between them.
std::vector<Bytes> spruceFrames(bool snowy) {
    std::mt19937 random(snowy ? 31 : 17);
    std::uniform_real_distribution<float> unit(0, 1);
    struct Falling {
        float x, start, speed, spin, turn, length;
    };
    std::vector<Falling> falling(90);
    for (auto& f : falling)
        f = {unit(random) * width, unit(random) * 0.8f, 0.9f + 0.8f * unit(random), unit(random) * 2 * pi,
             (unit(random) - 0.5f) * 6, 60 + 40 * unit(random)};
    struct Resting {
        float x, y, angle, length;
    };
    std::vector<Resting> heap(1000);
    for (auto& r : heap) r = {unit(random) * width, unit(random) * height, unit(random) * 2 * pi, 55 + 40 * unit(random)};
    // Three shades of needle, few enough to keep the frames compressible.
    std::vector<float> shades(heap.size());
    for (auto& shade : shades) shade = std::floor(unit(random) * 3) / 2;
    // The heap is drawn once; each frame shows the part below its top edge.
    QImage heapImage(width, height, QImage::Format_RGBA8888_Premultiplied);
    heapImage.fill(Qt::transparent);
    {
        QPainter painter(&heapImage);
        painter.setRenderHint(QPainter::Antialiasing);
        for (std::size_t i = 0; i < heap.size(); ++i) {
            const auto& r = heap[i];
            // Deeper sprigs darker, the top layers catching more light.
            const float light = 0.6f + 0.4f * shades[i];
            painter.save();
            painter.translate(r.x, r.y);
            painter.rotate(r.angle * 180 / pi);
            sprig(painter, r.length, QColor(int(52 * light), int(128 * light), int(62 * light)), QColor(92, 62, 38), snowy);
            painter.restore();
        }
    }
    std::vector<std::array<float, 3>> flakes(snowy ? 150 : 0);
    for (auto& f : flakes) f = {unit(random) * width, unit(random), 1.2f + 2.2f * unit(random)};
    return paintedFrames([&](QPainter& painter, int, float p) {
        // The heap's top edge, rising unevenly; everything below it is needles.
        const float rise = p <= 0 ? -0.2f : 0.5f * (p + smooth(p)) * 1.15f;
        auto top = [&](float x) { return float(height) * (1 - rise) + 18 * std::sin(x / 37 + 3 * p) * (1 - p); };
        if (p > 0) {
            QPainterPath base;
            base.moveTo(0, height);
            for (int x = 0; x <= width; x += 8) base.lineTo(x, top(float(x)) + 20);
            base.lineTo(width, height);
            base.closeSubpath();
            painter.fillPath(base, QColor(24, 52, 30));
            painter.save();
            painter.setClipPath(base);
            painter.drawImage(0, 0, heapImage);
            painter.restore();
        }
        for (const auto& f : falling) {
            const float t = p - f.start;
            if (t <= 0) continue;
            const float y = -60 + t * f.speed * 1.4f * float(height);
            if (y > top(f.x) + 10 || y > height + 60) continue;
            painter.save();
            painter.translate(f.x + 25 * std::sin(f.spin + 5 * t), y);
            painter.rotate((f.spin + f.turn * t) * 180 / pi);
            sprig(painter, f.length, QColor(46, 110, 56), QColor(100, 70, 42), snowy);
            painter.restore();
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(250, 252, 255, 230));
        for (const auto& f : flakes) {
            if (p <= 0) break;
            const float y = std::fmod(f[1] * float(height) + p * 520 * (0.6f + 0.2f * f[2]), float(height) + 20) - 10;
            painter.drawEllipse(QPointF(f[0] + 10 * std::sin(y / 40 + f[2]), y), f[2], f[2]);
        }
    });
}

struct Texel {
    float red, green, blue, alpha;  // colour 0 … 255, alpha 0 … 1
};

// Frames worked out pixel by pixel from (u, v, progress); the first frame is clear and the last
// opaque whatever the field gives.
std::vector<Bytes> fieldFrames(int width, int height, const std::function<Texel(float u, float v, float p)>& field) {
    std::vector<Bytes> out;
    for (int frame = 0; frame < frames; ++frame) {
        const float p = float(frame) / (frames - 1);
        Bytes pixels(std::size_t(width) * height * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Texel t = field(float(x) / float(width), float(y) / float(height), p);
                const float alpha = frame == 0 ? 0.0f : frame == frames - 1 ? 1.0f : clamp01(t.alpha);
                uint8_t* px = pixels.data() + (std::size_t(y) * width + x) * 4;
                px[0] = uint8_t(std::clamp(t.red, 0.0f, 255.0f));
                px[1] = uint8_t(std::clamp(t.green, 0.0f, 255.0f));
                px[2] = uint8_t(std::clamp(t.blue, 0.0f, 255.0f));
                px[3] = uint8_t(std::lround(255 * alpha));
            }
        out.push_back(std::move(pixels));
    }
    return out;
}

// A bank of fine ash rising from the bottom, curling upward as it comes, then settling into a
// haze that nothing shows through.
std::vector<Bytes> dustFrames() {
    return fieldFrames(dustWidth, dustHeight, [](float u, float v, float p) {
        const float up = 1 - v;  // height above the bottom edge
        // The curls: noise carried upward and twisted sideways as the bank rises.
        const float twist = 0.35f * std::sin(up * 7 + 3 * p + u * 4);
        const float billow = fractal(u * 5 + twist, up * 3.5f - 2.2f * p, 3);
        const float front = 1.05f - 1.2f * std::pow(1 - p, 1.5f);  // quick to rise, slow to fill
        const float bank = smooth((front - up + 0.4f * (billow - 0.5f)) / 0.22f);
        const float haze = 0.55f * smooth((p - 0.15f) / 0.7f) + 0.45f * smooth((p - 0.8f) / 0.2f);
        const float density = std::max(bank * (0.7f + 0.3f * billow), haze);
        // Lit curl tops over darker hollows; the haze a paler, even grey.
        const float shade = 0.72f + 0.42f * fractal(u * 10, up * 10 - 3 * p, 11) * (0.5f + billow);
        const float grey = bank >= haze ? shade : 0.95f + 0.05f * shade;
        return Texel{132 * grey, 128 * grey, 124 * grey, density};
    });
}

// A sheet of sand sweeping across from the right, streaked by the wind, thickening behind its
// front.
std::vector<Bytes> sandFrames() {
    return fieldFrames(width, height, [](float u, float v, float p) {
        const float streak = fractal(u * 3 - 4 * p, v * 28, 21);
        const float swell = fractal(u * 2.5f - 2 * p, v * 2.5f, 23);
        // The front leans and bulges as it comes, fast at first.
        const float front = 1.12f - 1.5f * (1 - std::pow(1 - p, 1.6f)) + 0.18f * (swell - 0.5f) + 0.08f * v;
        const float body = smooth((u - front) / 0.18f);
        const float light = 0.7f + 0.45f * streak + 0.15f * (1 - v);
        // Thin enough to see through while the front passes; solid by the end.
        const float thick = std::max(0.5f + 0.4f * streak, smooth((p - 0.65f) / 0.35f));
        return Texel{196 * light, 150 * light, 92 * light, body * thick};
    });
}

// The garland's three strands (the same as its row table) swing down into place while the room
// behind them darkens into night. `glow` draws instead the light of the same bulbs: halos whose
// colours shift and twinkle from frame to frame.
std::vector<Bytes> garlandPlateFrames(bool glow) {
    const float scale = float(width) / garland::designWidth;
    auto at = [&](garland::Point point) { return QPointF(point.x * scale, point.y * scale); };
    auto bulbColour = [](int index) {
        const auto c = garland::colour(index);
        return QColor::fromRgbF(c[0], c[1], c[2]);
    };
    return paintedFrames(
        [&](QPainter& painter, int frame, float p) {
            if (!glow && frame > 0)
                painter.fillRect(QRect(0, 0, width, height), QColor(8, 10, 26, int(std::lround(255 * smooth(p / 0.9f)))));
            const int shift = frame / 3;  // the colours move along the strands every few frames
            for (int s = 0; s < garland::strands; ++s) {
                const auto strand = garland::strand(s, p);
                std::vector<std::pair<QPointF, int>> bulbs;
                for (int k = 1; k + 1 < garland::wirePoints; ++k) bulbs.emplace_back(at(strand.wire[k]), garland::colourIndex(s, k) + shift);
                for (int i = 0; i < garland::pendants; ++i) bulbs.emplace_back(at(strand.ends[i]), garland::colourIndex(s, 20 + i) + shift);
                if (!glow) {
                    QPainterPath wire;
                    wire.moveTo(at(strand.wire[0]));
                    for (int k = 1; k < garland::wirePoints; ++k) wire.lineTo(at(strand.wire[k]));
                    painter.strokePath(wire, QPen(QColor(30, 40, 30), 2.5));
                    for (int i = 0; i < garland::pendants; ++i) {
                        painter.setPen(QPen(QColor(40, 48, 38), 1.5));
                        painter.drawLine(at(strand.pivots[i]), at(strand.ends[i]));
                    }
                }
                for (std::size_t b = 0; b < bulbs.size(); ++b) {
                    const auto [centre, index] = bulbs[b];
                    const QColor c = bulbColour(index);
                    const bool pendant = b + garland::pendants >= bulbs.size();
                    const float size = pendant ? 1.5f : 1.0f;
                    painter.setPen(Qt::NoPen);
                    if (glow) {
                        // Twinkle: each bulb's own rhythm.
                        const float level = frame == 0 ? 0.0f : 0.55f + 0.45f * std::sin(float(frame) * 1.7f + float(b * 3 + std::size_t(s)));
                        QRadialGradient halo(centre, 30 * size);
                        QColor inner = c, outer = c;
                        inner.setAlphaF(std::clamp(0.85f * level * smooth(p / 0.3f), 0.0f, 1.0f));
                        outer.setAlphaF(0);
                        halo.setColorAt(0, inner);
                        halo.setColorAt(1, outer);
                        painter.setBrush(halo);
                        painter.drawEllipse(centre, 30 * size, 30 * size);
                    } else {
                        painter.setBrush(QColor(60, 60, 55));
                        painter.drawRect(QRectF(centre.x() - 2.5 * size, centre.y() - 9 * size, 5 * size, 5 * size));
                        QRadialGradient glass(centre + QPointF(-2, -3) * size, 9 * size);
                        glass.setColorAt(0, c.lighter(170));
                        glass.setColorAt(1, c);
                        painter.setBrush(glass);
                        painter.drawEllipse(centre, 5.5 * size, 7.5 * size);
                    }
                }
            }
        },
        garlandFrames);
}

}  // namespace

std::map<std::string, Bytes> releasePlates() {
    std::map<std::string, Bytes> files;
    files["spruce.plate"] = writeWxp1(width, height, spruceFrames(false));
    files["spruce-v2.plate"] = writeWxp2(width, height, spruceFrames(true), "jpg");
    files["dust-v2.plate"] = writeWxp1(dustWidth, dustHeight, dustFrames());
    files["sandstorm-v3.plate"] = writeWxp2(width, height, sandFrames(), "jpg");
    files["garland.plate"] = writeWxp1(width, height, garlandPlateFrames(false));
    files["garland-glow.plate"] = writeWxp1(width / 2, height / 2, halved(garlandPlateFrames(true)));
    return files;
}

}  // namespace snoozle::collection::release
