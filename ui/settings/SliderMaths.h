#pragma once

namespace snoozle::ui {

// The arithmetic of the settings slider: a 14 pt thumb travelling along a track of width `width`,
// values in [lower, upper], snapped to whole multiples of `step` counted from zero (no snapping
// when step <= 0).
struct SliderMaths {
    static constexpr double thumb = 14;

    // Where the thumb sits as a fraction of the travel: the value clamped into the range; 0 for an
    // empty range.
    static double fraction(double value, double lower, double upper);

    // The value a pointer at `x` (the slider's own coordinates) writes.
    static double valueAt(double x, double width, double lower, double upper, double step);

    // The value one arrow-key press writes: one step up (direction > 0) or down from the value
    // clamped into the range, kept inside the range. Without a step a press moves a hundredth of
    // the range.
    static double keyValue(double value, int direction, double lower, double upper, double step);

    // The nearest multiple of `step` (halves away from zero), rounded to the step's own decimals
    // so that 17 steps of 0.05 read 0.85 exactly. Without a step, the value itself.
    static double snap(double value, double step);
};

}  // namespace snoozle::ui
