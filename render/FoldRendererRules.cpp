/*
 * Holds the per-frame decisions of a renderer: time step, progress smoothing, clock use and
 * pausing. The functions keep no state; the caller passes in the previous values and stores the
 * results. The velocity that follows from the smoothed progress feeds the rewinding and pause
 * rules.
 */
#include "render/FoldRendererRules.h"

#include <algorithm>
#include <cmath>

#include "lid/FoldState.h"

namespace snoozle::foldrules {

double clampedStep(double dt) { return std::max(std::min(dt, 0.05), 0.0001); }

float liveGoal(const std::optional<LidMotion>& lidMotion, float target, double now) {
    return lidMotion ? lidMotion->value(now) : target;
}

Smoothed liveStep(float previous, float filteredTarget, float goal, double dt) {
    return {FoldState::displayedProgress(previous, goal, dt), filteredTarget};
}

Smoothed previewStep(const FoldStyle& style, float previous, float filteredTarget, float target, double dt) {
    if (style.rawValue() == "Curtains V3") return {target, target};
    const double rate = previous > target ? 28.0 : 16.0;
    // At dt = 1/60 and rate 16, a is about 0.234, so from 0 toward 1 the first step gives
    // filteredTarget 0.234 and progress 0.055.
    const float a = static_cast<float>(1.0 - std::exp(-dt * rate));
    Smoothed out{previous, filteredTarget};
    out.filteredTarget += (target - out.filteredTarget) * a;
    out.progress = previous + (out.filteredTarget - previous) * a;
    // The filter only nears its target; the snap gives the exact equality that shouldPause() tests
    // for.
    if (std::fabs(target - out.progress) < 2e-5f) out.progress = out.filteredTarget = target;
    return out;
}

bool clockWanted(const FoldStyle& style, const ClockInputs& inputs) {
    const auto raw = style.rawValue();
    if (raw == "Curtains V3" || raw == "Garland" || raw == "Specter Trap V2") return true;
    if (raw == "Blinds" || raw == "Blast Doors" || raw == "Blast Doors V2") return inputs.madeLiveTexture;
    return ((inputs.hasLidMotion || inputs.isDesktopDemo) && inputs.live) || inputs.sortingNumbers;
}

bool clockRewinding(const std::optional<LidMotion>& lidMotion, bool isDesktopDemo, float velocity) {
    if (lidMotion && lidMotion->from > lidMotion->to) return true;
    return isDesktopDemo && velocity < 0;
}

bool shouldPause(const FoldStyle& style, const PauseInputs& in) {
    if (in.progress != in.target) return false;
    const auto raw = style.rawValue();
    if (raw == "Spectral" && in.velocity != 0) return false;
    if (in.sortingNumbers) return false;
    if (raw == "Curtains V3" && in.curtainSwayMoving) return false;
    // Progress 1 lies inside this range, so the style keeps drawing there; the 0.99 bound below
    // leaves progress 1 out.
    if (raw == "Garland" && in.progress > 0.14f && in.progress < 1.01f) return false;
    if (raw == "Specter Trap V2" && in.progress > 0.14f && in.progress < 0.99f) return false;
    // A live view can pause only at target 0.
    if (in.live && in.target != 0) return false;
    return true;
}

}  // namespace snoozle::foldrules
