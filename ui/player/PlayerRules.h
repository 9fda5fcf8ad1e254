#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace snoozle::ui {

// The sample player's rules that do not depend on drawing: texts, widths, the waveform and the
// recorded frames.
namespace PlayerRules {

// "Release to resume", "Playing automatically" or "Paused".
QString stateText(bool playing, bool scrubbing);
// progress × 100 rounded half away from zero; a non-number gives 0.
int percent(double progress);

// The bar's column widths for its measured width: compact below 1200.
struct BarLayout {
    double titleWidth;
    double scrubberPadding;
    double progressWidth;
};
BarLayout barLayout(double measuredWidth);

// The sum of the name's Unicode scalar values with wrap-around 64-bit addition.
std::int64_t waveformSeed(const QString& name);

struct WaveformBar {
    double x, y, width, height;
    bool lit;
};
// The bars of a waveform of `width` × `height` at time `t` (seconds since 1 January 2001).
std::vector<WaveformBar> waveformBars(double width, double height, double progress, std::int64_t seed, double t,
                                      bool reduceMotion);
// The playhead's x for the area's width.
double playheadX(double width, double progress);

// The scrub position of a pointer at `x` in an area `width` wide, clamped to 0…1.
double scrubValue(double x, double width);

// The frame of a 48-frame clip or a 30-tile sheet for a progress (clamped; a non-number gives 0).
int clipFrame(double progress);
int sheetFrame(double progress);
// The time in seconds at which frame n of a clip is shown.
double clipFrameTime(int frame);

struct Tile {
    int x, y, width, height;
};
// Tile n of a sheet of 6 columns and 5 rows.
Tile sheetTile(int frame, int sheetWidth, int sheetHeight);

}  // namespace PlayerRules

}  // namespace snoozle::ui
