/*
 * Computes the player's texts, column widths, waveform bars and frame numbers as pure functions of
 * their arguments. The waveform takes its playhead from the same function that callers can use, so
 * lit bars and playhead agree. Frame choices clamp the progress first; the percentage does not.
 */
#include "ui/player/PlayerRules.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace snoozle::ui::PlayerRules {

namespace {

// std::clamp would pass a NaN through, so it is turned into 0 first; infinities end up at 0 or 1.
double clamped(double p) { return std::isnan(p) ? 0.0 : std::clamp(p, 0.0, 1.0); }

}  // namespace

QString stateText(bool playing, bool scrubbing) {
    if (scrubbing) return QStringLiteral("Release to resume");
    return playing ? QStringLiteral("Playing automatically") : QStringLiteral("Paused");
}

int percent(double progress) {
    // Converting a non-finite value to int is undefined. Finite values are not clamped, so 1.25
    // gives 125.
    if (!std::isfinite(progress)) return 0;
    return int(std::round(progress * 100));
}

BarLayout barLayout(double measuredWidth) {
    if (measuredWidth < 1200) return {132, 24, 124};
    return {183, 63, 143};
}

std::int64_t waveformSeed(const QString& name) {
    std::uint64_t sum = 0;
    for (const char32_t scalar : name.toUcs4()) sum += scalar;
    return std::int64_t(sum);
}

std::vector<WaveformBar> waveformBars(double width, double height, double progress, std::int64_t seed, double t,
                                      bool reduceMotion) {
    // One bar per 8 units, but at least 24: width 400 gives 50 bars with step 8, width 100 gives
    // 24 bars closer together.
    const int n = std::max(24, int(width * 0.125));
    const double step = width / n;
    const double px = playheadX(width, progress);
    const double d = double(seed % 997);
    std::uint64_t h = std::uint64_t(seed);
    std::vector<WaveformBar> bars;
    bars.reserve(std::size_t(n));
    for (int index = 0; index < n; ++index) {
        const double i = index;
        const double a = reduceMotion ? 1.0 : 0.78 + 0.22 * std::sin(0.48 * i + 3 * t);
        const double c = (i + 0.5) * step;
        const double e = 0.5 * std::sin(0.71 * i + 1.7 * d);
        const double q = 0.5 + e * std::cos(0.29 * i + 0.3 * d);
        const double s = std::sin(0.13 * i + d);
        // The jitter j depends only on seed and index, not on t, so the bars sway through a
        // without flickering between repaints.
        const std::uint64_t v = h ^ (h >> 13);
        const double j = double(v % 100) / 100;
        const double b = ((0.35 + 0.45 * q + 0.2 * j) * (0.55 + 0.45 * s) * 30 + 8) * a;
        // The bar is centred on c and 4 units below the middle of the area; it is lit once the
        // playhead reaches its centre.
        bars.push_back({c - 2, height / 2 - b / 2 + 4, 4, b, px >= c});
        h += 2654435761u;
    }
    return bars;
}

double playheadX(double width, double progress) { return width * progress; }

double scrubValue(double x, double width) {
    // Below a width of 1 the pointer's x itself is taken as the progress, which avoids dividing by
    // zero.
    const double value = width < 1 ? x : x / width;
    return clamped(value);
}

int clipFrame(double progress) { return int(std::round(clamped(progress) * 47)); }
int sheetFrame(double progress) { return int(std::round(clamped(progress) * 29)); }
// The middle of frame n at 30 frames per second, away from the boundaries where rounding could
// pick a neighbour: frame 3 lasts from 0.1 s to 0.133 s and gives 7/60, about 0.117 s.
double clipFrameTime(int frame) { return (2.0 * frame + 1) / 60; }

Tile sheetTile(int frame, int sheetWidth, int sheetHeight) {
    // Integer division drops leftover pixels at the right and bottom. On a 600 × 500 sheet, frame
    // 8 is column 2, row 1, so its tile starts at (200, 100).
    const int w = sheetWidth / 6;
    const int h = sheetHeight / 5;
    return {(frame % 6) * w, (frame / 6) * h, w, h};
}

}  // namespace snoozle::ui::PlayerRules
