/*
 * Stateless arithmetic for the effects page: grid columns, arrow-key moves and the hero's curves.
 * Keyboard moves take their row length from the same column count that sets the column width, so a
 * vertical step is one laid-out row.
 */
#include "ui/window/GalleryGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace snoozle::ui {

namespace gallery {

int columnCount(double width) {
    if (!(width > 0)) return 0;
    // n columns need 250 n + 32 (n - 1), so one extra spacing on the width makes the division
    // even: 814 gives 846 / 282 = 3, while 813 gives 2.
    return int(std::floor((width + columnSpacing) / (minimumColumn + columnSpacing)));
}

double columnWidth(double width) {
    const int n = std::max(columnCount(width), 1);
    const double each = (std::max(width, 0.0) - columnSpacing * (n - 1)) / n;
    return std::min(each, maximumColumn);
}

int moveStep(Move move, int columns) {
    const int row = std::max(columns, 1);
    switch (move) {
    case Move::up: return -row;
    case Move::down: return row;
    case Move::left: return -1;
    case Move::right: return 1;
    case Move::none: break;
    }
    return 0;
}

int moveTarget(int current, int step, int count) {
    if (count <= 0) return -1;
    // An index outside the list, such as -1, counts as the first card before the step, so a move
    // right from there reaches 1.
    if (current < 0 || current >= count) current = 0;
    return std::clamp(current + step, 0, count - 1);
}

}  // namespace gallery

namespace hero {

double stageHeight(double width, double height) {
    // The tighter limit wins, but never below 440: a page of 1200 × 800 gives min(560, 516) = 516.
    return std::min(std::max(0.7 * height, 440.0), std::max(0.43 * width, 440.0));
}

float progress(double elapsed, double sweep) {
    const double period = 2 * sweep;
    if (!(period > 0) || !std::isfinite(elapsed)) return 0;
    const double t = std::fmod(elapsed, period);
    // Stretches the middle 0.8 of the period onto 0 to 1. With sweep 5, elapsed 3 is 0.3 of the
    // period, x is 0.25 and the squared sine is 0.5.
    const double x = (t / period - 0.1) / 0.8;
    const double s = x < 0 ? 0 : std::sin(std::numbers::pi * std::min(x, 1.0));
    return float(s * s);
}

double ruleOpacity(double offset) { return std::clamp(offset / 60, 0.0, 1.0); }

}  // namespace hero

int GalleryGeometry::moveTarget(int current, int key, double gridWidth, int count) const {
    gallery::Move move = gallery::Move::none;
    switch (key) {
    case Qt::Key_Up: move = gallery::Move::up; break;
    case Qt::Key_Down: move = gallery::Move::down; break;
    case Qt::Key_Left: move = gallery::Move::left; break;
    case Qt::Key_Right: move = gallery::Move::right; break;
    default: break;
    }
    return gallery::moveTarget(current, gallery::moveStep(move, gallery::columnCount(gridWidth)), count);
}

}  // namespace snoozle::ui
