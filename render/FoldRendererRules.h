#pragma once

#include <optional>

#include "lid/FoldStyle.h"
#include "lid/LidMotion.h"

namespace snoozle::foldrules {

// The time step of a frame: at most 0.05 s, then at least 0.0001 s.
double clampedStep(double dt);

struct Smoothed {
    float progress;
    float filteredTarget;
};

// Live renderers follow the lid motion's value at `now` when one is set, else `target`, through
// FoldState::displayedProgress.
float liveGoal(const std::optional<LidMotion>& lidMotion, float target, double now);
Smoothed liveStep(float previous, float filteredTarget, float goal, double dt);

// Preview renderers: "Curtains V3" jumps to the target; the others run a two-stage filter at rate
// 28 falling and 16 rising, snapping to the target closer than 2e-5.
Smoothed previewStep(const FoldStyle& style, float previous, float filteredTarget, float target, double dt);

struct ClockInputs {
    bool madeLiveTexture = false;  // a live frame became this frame's texture
    bool hasLidMotion = false;
    bool isDesktopDemo = false;
    bool live = false;  // a mailbox is attached
    bool sortingNumbers = false;
};
// Whether the style wants the live effect clock this frame.
bool clockWanted(const FoldStyle& style, const ClockInputs& inputs);
// The clock's rewinding flag: a falling lid motion, or the desktop demo moving backwards.
bool clockRewinding(const std::optional<LidMotion>& lidMotion, bool isDesktopDemo, float velocity);

struct PauseInputs {
    float progress = 0;
    float target = 0;
    float velocity = 0;
    bool sortingNumbers = false;
    bool curtainSwayMoving = false;  // a clock exists and its curtain sway moves
    bool live = false;
};
// Whether a renderer that just drew stops its view.
bool shouldPause(const FoldStyle& style, const PauseInputs& inputs);

}  // namespace snoozle::foldrules
