/*
 * Turns lid-angle samples into a progress level and a timed motion toward it. sample() checks the
 * stream, then hands the sample to idleStep, closingStep or curtainStep; idleStep starts a
 * gesture, the other two carry it on, and updateProgress maps the travel to a target. No target is
 * produced until beginPlayback sets playbackReady_, so travel made before that is applied when it
 * is called. release() starts the motion back to 0, which later samples follow through
 * advanceReturn; reset() drops everything at once.
 */
#include "lid/FoldState.h"

#include <algorithm>
#include <cmath>

namespace snoozle {
namespace {

constexpr double sampleGap = 0.5;         // a longer gap restarts the stream
constexpr double gestureDegrees = 3;      // descent that starts a gesture, reopening that ends it
constexpr double fullTravelAngle = 12;    // the lid's path down to here counts as the full travel
constexpr double minimumHold = 1.0 / 30.0;

bool validAngle(std::optional<double> a) { return a && std::isfinite(*a) && *a <= 360 && *a >= 0; }

// Share of the pace that counts as deliberate: 0 at 1/30 s per degree and faster, 1 from 0.0833 s.
double slowness(double secondsPerDegree) { return std::clamp((secondsPerDegree - minimumHold) * 20, 0.0, 1.0); }

}  // namespace

FoldState::FoldState(MotionSettings settings, FoldStyle style) : settings(settings), style(std::move(style)) {}

std::optional<double> FoldState::decodeReport(std::span<const uint8_t> report) {
    if (report.size() < 3) return std::nullopt;
    if (report[0] != 1) return std::nullopt;
    // Low byte first: the bytes 1, 44, 1 give 44 + 256 * 1 = 300 degrees.
    const unsigned v = report[1] + 256u * report[2];
    if (v > 360) return std::nullopt;
    return static_cast<double>(v);
}

float FoldState::displayedProgress(float from, float to, double elapsed) {
    const float d = to - from;
    if (std::abs(d) < 2e-5f) return to;
    const double dt = elapsed > 0.05 || std::isnan(elapsed) ? 0.05 : std::max(elapsed, 0.0);
    // Limits the speed of large jumps. At 1/60 s a difference of 1 asks for a step of about 0.41
    // but gets 4.2 / 60 = 0.07; from about 0.02 s on, the fixed 0.085 is the limit.
    const float maxStep = static_cast<float>(std::min(4.2 * dt, 0.085));
    const float step = d * static_cast<float>(1 - std::exp(-32 * dt));
    return from + std::clamp(step, -maxStep, maxStep);
}

void FoldState::ClosingCadence::record(double degrees, double t) {
    if (degrees <= 0) return;
    if (!lastStep) {
        lastStep = t;
        return;
    }
    double per = t - *lastStep;
    if (degrees >= 1) per /= degrees;  // a step of less than a degree counts whole
    per = std::min(per, 3.0);
    if (!secondsPerDegree) {
        secondsPerDegree = per;
    } else {
        const double old = *secondsPerDegree;
        // A pace far from the stored one replaces it, so a change of speed counts at once; a near
        // one is averaged in. With 0.1 stored, 0.12 gives 0.11, while 0.2 is taken as it is.
        secondsPerDegree = (per < 0.65 * old || per > 1.6 * old) ? per : (per + old) / 2;
    }
    lastStep = t;
}

bool FoldState::isCurtain() const { return style.rawValue() == "Curtains V3"; }

double FoldState::holdTime() const {
    if (!cadence_.secondsPerDegree) return minimumHold;
    const double spd = *cadence_.secondsPerDegree;
    // At 0.1 s per degree slowness is 1 and the hold is 0.033 + 0.12 = 0.153 s; a fast lid gets
    // just the minimum.
    return minimumHold + 1.2 * spd * slowness(spd);
}

double FoldState::restThreshold() const { return std::max(settings.holdDuration, holdTime()); }

void FoldState::reset(std::optional<double> angle, std::optional<double> t) {
    previousAngle_ = angle;
    previousTime_ = t;
    cadence_.clear();
    candidateAngle_.reset();
    lastTravelAngle_.reset();
    gestureStartAngle.reset();
    curtainOpening_ = false;
    curtainPath_.clear();  // keeps its storage
    gestureStartProgress_ = 0;
    playbackReady_ = false;
    progress = 0;
    presentation = {};
    isClosing = false;
}

void FoldState::sample(std::optional<double> angle, double t) {
    if (!validAngle(angle) || !std::isfinite(t)) {
        reset(std::nullopt, std::nullopt);
        return;
    }
    const double a = *angle;
    // A step needs an earlier sample at an earlier time and less than 0.5 s away. Otherwise this
    // sample only opens a new stream.
    if (!previousAngle_ || !previousTime_ || t <= *previousTime_ || t - *previousTime_ >= sampleGap) {
        reset(a, t);
        return;
    }
    const double p = *previousAngle_;
    previousAngle_ = a;
    previousTime_ = t;

    if (isCurtain() && isClosing && lastTravelAngle_ && gestureStartAngle) {
        curtainStep(a, t);
        return;
    }
    advanceReturn(t);
    if (isClosing && lastTravelAngle_) {
        closingStep(a, t);
    } else {
        idleStep(a, p, t);
    }
}

void FoldState::idleStep(double a, double p, double t) {
    const double s = settings.startAngle;
    if (a > s) {
        candidateAngle_.reset();
        cadence_.clear();
        return;
    }
    if (a > p) {  // opening
        candidateAngle_ = a;
        cadence_.clear();
        return;
    }
    // Only travel below the start angle counts. With a start angle of 90, a step from 92 to 88
    // sets the candidate to 90 and records 2 degrees, so the gesture begins at 87.
    const double m = std::min(s, p);
    if (!candidateAngle_) candidateAngle_ = m;
    const double c = *candidateAngle_;
    cadence_.record(m - a, t);
    if (c - a < gestureDegrees) return;

    // Must be read before presentation is overwritten. If a return is still running, the gesture
    // starts at the present angle and level, so travel counts from zero on top of what is shown;
    // otherwise the degrees since the candidate count too.
    const bool falling = presentation.from > presentation.to;
    presentation = {progress, progress, t, 0, false};
    isClosing = true;
    lastTravelAngle_ = a;
    gestureStartAngle = falling ? a : c;
    gestureStartProgress_ = progress;
    gestureEarlyPeak_ = settings.earlyPeak;
    earlyCurve_ = {};
    if (isCurtain() && settings.earlyPeak) curtainPath_.assign(1, CurtainPoint{0, 0});
    updateProgress(a, t);
}

void FoldState::closingStep(double a, double t) {
    const double last = *lastTravelAngle_;
    // lastTravelAngle_ is the lowest angle of this gesture, so slow reopening adds up across
    // samples.
    if (a - last >= gestureDegrees) {
        release(t);
    } else if (a < last) {
        cadence_.record(last - a, t);
        lastTravelAngle_ = a;
        updateProgress(a, t);
    } else if (cadence_.lastStep && t - *cadence_.lastStep >= restThreshold()) {
        release(t);
    }
}

void FoldState::curtainStep(double a, double t) {
    if (a >= *gestureStartAngle) {
        reset(a, t);
        return;
    }
    const double diff = a - *lastTravelAngle_;
    if (diff == 0) return;
    const bool up = diff > 0;
    if (up != curtainOpening_) {
        // lastTravelAngle_ stays put here, so small steps add up: closing at 40, the samples 41
        // and 42 are ignored and 43 turns the direction.
        if (std::abs(diff) < gestureDegrees) return;
        curtainOpening_ = up;
        cadence_.clear();
    } else {
        // A pause restarts the pace estimate. A slow lid (0.4 s per degree or slower) may pause for
        // 2.5 of its steps; any other for 0.4 s.
        const double ref = cadence_.lastStep.value_or(t);
        const auto pace = cadence_.secondsPerDegree;
        const double limit = pace && *pace >= 0.4 ? 2.5 * *pace : 0.4;
        if (t - ref > limit) cadence_.clear();
    }
    cadence_.record(std::abs(diff), t);
    lastTravelAngle_ = a;
    updateProgress(a, t);
}

void FoldState::release(double t) {
    const float v = presentation.value(t);
    progress = v;
    presentation = {v, 0, t, 0.32 + 0.24 * static_cast<double>(v), false};
    if (v == 0) playbackReady_ = false;
    isClosing = false;
    candidateAngle_.reset();
    lastTravelAngle_.reset();
    gestureStartAngle.reset();
    cadence_.clear();
}

void FoldState::advanceReturn(double t) {
    if (!(presentation.from > presentation.to)) return;
    progress = presentation.value(t);
    if (progress == 0) {
        playbackReady_ = false;
        presentation = {};
    }
}

void FoldState::beginPlayback(double t) {
    if (!isClosing || playbackReady_ || !cadence_.lastStep || !std::isfinite(t) || t < *cadence_.lastStep) return;
    // A lid that has already rested for the threshold is about to be released by the next sample,
    // so playback does not start for it.
    if (!isCurtain() && !(t - *cadence_.lastStep < restThreshold())) return;
    playbackReady_ = true;
    if (lastTravelAngle_) updateProgress(*lastTravelAngle_, t);
}

void FoldState::resumeOpening(double angle, double t) {
    if (!(isCurtain() && gestureStartAngle && *gestureStartAngle > angle)) {
        reset(angle, t);
        return;
    }
    previousAngle_ = angle;
    previousTime_ = t;
    lastTravelAngle_ = angle;
    curtainOpening_ = true;
    cadence_.clear();
    playbackReady_ = true;
    updateProgress(angle, t);
    // Replaces the motion updateProgress may have set with a flat one, so the level is there at
    // once.
    presentation = {progress, progress, t, 0, false};
}

void FoldState::updateProgress(double a, double t) {
    if (!playbackReady_ || !gestureStartAngle) return;
    const double g = *gestureStartAngle;
    // Starting at 90, an angle of 51 gives 39 / 78 = 0.5. The floor of 1 keeps the divisor
    // positive for starts near or below 12 degrees.
    const double x = std::clamp((g - a) / std::max(g - fullTravelAngle, 1.0), 0.0, 1.0);
    const float current = presentation.value(t);
    const std::optional<double> spd = cadence_.secondsPerDegree;
    double f = spd ? slowness(*spd) * *spd : 0;
    const float h = gestureStartProgress_;
    const bool curtain = isCurtain();

    double o;
    if (!gestureEarlyPeak_) {
        o = 1 - std::pow(1 - x, 2.1 * settings.sensitivity);
    } else {
        const double w = style.previewTiming().sweep;
        // Only a curtain gesture with early peak fills the path. Its travel values strictly
        // increase, so the first point at or beyond x closes the segment to interpolate.
        const auto next = std::find_if(curtainPath_.begin(), curtainPath_.end(),
                                       [x](const CurtainPoint& point) { return point.travel >= x; });
        if (next != curtainPath_.end() && next != curtainPath_.begin()) {
            // Replay the phase recorded over ground already covered.
            const CurtainPoint& before = *(next - 1);
            o = before.phase + (next->phase - before.phase) * (x - before.travel) / (next->travel - before.travel);
        } else {
            double& travel = earlyCurve_.previousTravel;
            double& remaining = earlyCurve_.remainingAction;
            if (x > travel) {
                const double span = std::max(g - std::min(0.55 * g, 60.0), 12.0);
                const double pace = spd.value_or(1.0 / 24.0);
                const double expected = std::max(span * pace, 0.01);
                const double c = std::clamp((w / expected - 0.5) / 3.2, 0.0, 1.0);
                const double k = (1.4 * c * c * (3 - 2 * c) + 3.45) * std::pow(settings.sensitivity, 0.65);
                const auto u = [](double y) { return y + 0.1088 * (std::exp(-y / 0.17) - 1); };
                const double whole = 1 + 0.1088 * (std::exp(-1 / 0.17) - 1);
                // Scales what is left by the ratio of the old and new travel terms. With a steady
                // k the result does not depend on how the travel was cut into samples, and a new
                // pace changes only the travel still to come.
                remaining *= std::pow(std::max(1 - u(x) / whole, 0.0) / (1 - u(travel) / whole), k);
                travel = x;
            }
            o = 0.18 * travel + 0.82 * (1 - remaining);
            if (curtain && (curtainPath_.empty() ? x > 0 : x > curtainPath_.back().travel)) {
                curtainPath_.push_back({x, o});
            }
        }
        const double reach = h + (1 - h) * o;
        f = std::max(f, std::min(0.115 * w, 0.55) * (reach - current));
    }

    const float target = h + (1 - h) * static_cast<float>(o);
    // Ordinary styles only move up during a gesture; the curtain follows the target both ways.
    if (curtain ? target == progress : !(target > progress)) return;
    presentation = {current, target, t, f, curtain};
    progress = target;
}

}  // namespace snoozle
