#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lid/FoldStyle.h"
#include "lid/LidMotion.h"
#include "lid/MotionSettings.h"

namespace snoozle {

// Turns the stream of lid-angle samples into the effect's progress: recognises a closing gesture,
// estimates the closing pace, maps the lid's travel to a target progress and hands the renderer a
// timed motion toward it; plays the effect back when the lid reopens or rests. "Curtains V3"
// follows the hinge both ways instead. A value type with no clock of its own: callers pass media
// times in seconds.
struct FoldState {
public:
    FoldState(MotionSettings settings, FoldStyle style);

    // One sensor sample: an optional angle in degrees at media time t.
    void sample(std::optional<double> angle, double t);
    // Forgets all motion; the given sample (either part may be absent) starts the next stream.
    void reset(std::optional<double> angle, std::optional<double> t);
    // The overlay has shown its first frame: progress may be produced.
    void beginPlayback(double t);
    // Continues a saved "Curtains V3" gesture after wake with the lid now at `angle`.
    void resumeOpening(double angle, double t);

    // One per-frame smoothing step of a renderer's shown progress toward its target.
    static float displayedProgress(float from, float to, double elapsed);

    // The lid-angle feature report (id 1, angle as little-endian 16-bit whole degrees) to degrees.
    static std::optional<double> decodeReport(std::span<const uint8_t> report);

    MotionSettings settings;
    FoldStyle style;
    std::optional<double> gestureStartAngle;  // where the current gesture began
    LidMotion presentation;                   // what the renderer evaluates
    bool isClosing = false;
    float progress = 0;                       // target level, 0 ... 1

    std::optional<double> candidateAngle() const { return candidateAngle_; }
    std::optional<double> lastTravelAngle() const { return lastTravelAngle_; }
    std::optional<double> secondsPerDegree() const { return cadence_.secondsPerDegree; }
    bool curtainOpening() const { return curtainOpening_; }
    bool playbackReady() const { return playbackReady_; }
    float gestureStartProgress() const { return gestureStartProgress_; }

private:
    // Closing-speed estimate from the downward steps of the lid.
    struct ClosingCadence {
        std::optional<double> lastStep;          // media time of the last downward step
        std::optional<double> secondsPerDegree;  // smoothed pace

        void record(double degrees, double t);
        void clear() { *this = {}; }
    };

    // State of the early-peak progress curve.
    struct EarlyPeakCurve {
        double previousTravel = 0;   // largest travel consumed so far
        double remainingAction = 1;  // part of the effect still to come
    };

    struct CurtainPoint {
        double travel;
        double phase;
    };

    bool isCurtain() const;
    double holdTime() const;
    double restThreshold() const;

    void idleStep(double a, double previous, double t);
    void closingStep(double a, double t);
    void curtainStep(double a, double t);
    void release(double t);
    void advanceReturn(double t);
    void updateProgress(double a, double t);

    std::optional<double> previousAngle_;
    std::optional<double> previousTime_;
    ClosingCadence cadence_;
    std::optional<double> candidateAngle_;
    std::optional<double> lastTravelAngle_;
    bool curtainOpening_ = false;
    std::vector<CurtainPoint> curtainPath_;
    float gestureStartProgress_ = 0;
    bool gestureEarlyPeak_ = false;
    EarlyPeakCurve earlyCurve_;
    bool playbackReady_ = false;
};

}  // namespace snoozle
