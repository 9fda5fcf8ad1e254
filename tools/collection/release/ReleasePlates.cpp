#include "tools/collection/release/ReleasePlates.h"
#include "tools/collection/release/ValueNoise.h"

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

// Frames drawn with a painter on a clear picture, antialiased.
std::vector<Bytes> paintedFrames(const std::function<void(QPainter&, int frame, float p)>& draw) {
    std::vector<Bytes> out;
    for (int frame = 0; frame < frames; ++frame) {
        QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, frame, float(frame) / (frames - 1));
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
            if (snow && i % 3 == 0) {
                painter.setPen(QPen(QColor(245, 248, 255), 2.0, Qt::SolidLine, Qt::RoundCap));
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
    std::vector<Resting> heap(900);
    for (auto& r : heap) r = {unit(random) * width, unit(random) * height, unit(random) * 2 * pi, 55 + 40 * unit(random)};
    // The heap is drawn once; each frame shows the part below its top edge.
    QImage heapImage(width, height, QImage::Format_RGBA8888_Premultiplied);
    heapImage.fill(Qt::transparent);
    {
        QPainter painter(&heapImage);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const auto& r : heap) {
            painter.save();
            painter.translate(r.x, r.y);
            painter.rotate(r.angle * 180 / pi);
            sprig(painter, r.length, QColor(38, 92, 48), QColor(92, 62, 38), snowy);
            painter.restore();
        }
    }
    std::vector<std::array<float, 3>> flakes(snowy ? 260 : 0);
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

// Clouds of dust rolling in from both sides and thickening until nothing shows through.
std::vector<Bytes> dustFrames() {
    return fieldFrames(dustWidth, dustHeight, [](float u, float v, float p) {
        // Distance in from the nearer side, against how far the fronts have come.
        const float edge = std::min(u, 1 - u) * 2;
        const float billow = fractal(u * 6 + (u < 0.5f ? -3 : 3) * p, v * 4 - p, 3);
        const float front = p * 1.35f - 0.2f;
        const float density = std::max(smooth((front - edge + 0.35f * (billow - 0.5f)) / 0.25f), smooth((p - 0.75f) / 0.25f));
        const float shade = 0.75f + 0.35f * fractal(u * 9 - 2 * p, v * 9, 11);
        return Texel{170 * shade, 146 * shade, 112 * shade, density * (0.75f + 0.25f * billow)};
    });
}

// A wall of sand sweeping across from the right, streaked by the wind, with a dense body behind
// its front.
std::vector<Bytes> sandFrames() {
    return fieldFrames(width, height, [](float u, float v, float p) {
        const float streak = fractal(u * 3 - 4 * p, v * 28, 21);
        const float swell = fractal(u * 2.5f - 2 * p, v * 2.5f, 23);
        // The front leans and bulges as it comes.
        const float front = 1.15f - 1.5f * (0.5f * (p + smooth(p))) + 0.18f * (swell - 0.5f) + 0.08f * v;
        const float body = smooth((u - front) / 0.18f);
        const float light = 0.7f + 0.45f * streak + 0.15f * (1 - v);
        return Texel{196 * light, 150 * light, 92 * light, body * (0.8f + 0.3f * streak)};
    });
}

// Three strands of glass bulbs hung from above the screen swing down into place, swaying less and
// less, while the room behind them darkens into night. `glow` draws instead the light of the same
// bulbs: halos whose colours shift and twinkle from frame to frame.
std::vector<Bytes> garlandFrames(bool glow) {
    constexpr int strands = 3, bulbs = 15;
    const QColor colours[] = {QColor(255, 70, 60), QColor(255, 190, 60), QColor(80, 220, 110), QColor(70, 150, 255),
                              QColor(230, 90, 255)};
    return paintedFrames([&](QPainter& painter, int frame, float p) {
        if (!glow && frame > 0) painter.fillRect(QRect(0, 0, width, height), QColor(8, 10, 26, int(std::lround(255 * smooth(p / 0.9f)))));
        for (int s = 0; s < strands; ++s) {
            // Each strand drops in, overshoots and swings about its hanging line.
            const float arrive = smooth((p - 0.1f * float(s)) / 0.45f);
            const float sway = 0.35f * std::exp(-3 * p) * std::sin(9 * p + float(s)) * arrive;
            const float hang = 0.22f + 0.28f * float(s);  // the lowest point, as a share of the height
            auto along = [&](float t) {  // t 0 … 1 from left to right
                const float sag = 4 * t * (1 - t);
                const float y = (hang * sag + 0.04f * (1 - sag)) * arrive - (1 - arrive) * 0.6f;
                return QPointF(width * (t + sway * sag * 0.3f), height * y);
            };
            if (!glow) {
                QPainterPath wire;
                wire.moveTo(along(0));
                for (int i = 1; i <= 40; ++i) wire.lineTo(along(float(i) / 40));
                painter.strokePath(wire, QPen(QColor(30, 40, 30), 2.5));
            }
            for (int b = 0; b < bulbs; ++b) {
                const float t = (float(b) + 0.5f) / bulbs;
                const QPointF at = along(t) + QPointF(0, 9);
                // The colours move along the strands every few frames, the glass and its light alike.
                const QColor c = colours[(b + s * 2 + frame / 3) % 5];
                if (glow) {
                    // Twinkle: each bulb's own rhythm.
                    const float level = frame == 0 ? 0.0f : 0.55f + 0.45f * std::sin(float(frame) * 1.7f + float(b * 3 + s));
                    QRadialGradient halo(at, 34);
                    QColor inner = c, outer = c;
                    inner.setAlphaF(0.9f * level * arrive);
                    outer.setAlphaF(0);
                    halo.setColorAt(0, inner);
                    halo.setColorAt(1, outer);
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(halo);
                    painter.drawEllipse(at, 34, 34);
                } else {
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(QColor(60, 60, 55));
                    painter.drawRect(QRectF(at.x() - 3, at.y() - 12, 6, 6));
                    QRadialGradient glass(at + QPointF(-2, -3), 11);
                    glass.setColorAt(0, c.lighter(170));
                    glass.setColorAt(1, c);
                    painter.setBrush(glass);
                    painter.drawEllipse(at, 7, 10);
                }
            }
        }
    });
}

}  // namespace

std::map<std::string, Bytes> releasePlates() {
    std::map<std::string, Bytes> files;
    files["spruce.plate"] = writeWxp1(width, height, spruceFrames(false));
    files["spruce-v2.plate"] = writeWxp2(width, height, spruceFrames(true), "jpg");
    files["dust-v2.plate"] = writeWxp1(dustWidth, dustHeight, dustFrames());
    files["sandstorm-v3.plate"] = writeWxp2(width, height, sandFrames(), "jpg");
    files["garland.plate"] = writeWxp1(width, height, garlandFrames(false));
    files["garland-glow.plate"] = writeWxp1(width, height, garlandFrames(true));
    return files;
}

}  // namespace snoozle::collection::release
