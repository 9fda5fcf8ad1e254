/*
 * Checks the pure rules that turn time steps, targets and style inputs into progress, clock and
 * pause decisions, with no GPU or window involved. Most tests walk a table of inputs and expected
 * results, and look styles up by raw name through one helper so the rows stay readable. The step
 * tests recompute the smoothing formula themselves, so a change to a rate or to the order of the
 * two smoothing stages shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "lid/FoldState.h"
#include "render/FoldRendererRules.h"

namespace snoozle {
namespace {

using namespace foldrules;

// Any built-in style by raw value, selectable or not.
FoldStyle style(std::string_view raw) {
    // The scan relies on the built-in cases being numbered from 0 without gaps and on published
    // coming after them.
    for (int i = 0; i < int(FoldStyle::Case::published); ++i) {
        FoldStyle candidate(static_cast<FoldStyle::Case>(i));
        if (candidate.rawValue() == raw) return candidate;
    }
    // A misspelt name fails the test without stopping it; duo is returned just so the caller has a
    // valid style to go on with.
    ADD_FAILURE() << "no style " << raw;
    return FoldStyle::Case::duo;
}

TEST(FoldRendererRulesTest, TimeStepIsClamped) {
    struct Case {
        double dt, expected;
    } cases[] = {{0.016, 0.016}, {0.05, 0.05}, {0.2, 0.05}, {5.0, 0.05}, {0.0, 0.0001}, {-1.0, 0.0001}, {0.00005, 0.0001}};
    // Both ends are held: 0.2 comes back as 0.05, while 0 and -1 come back as 0.0001, so a stalled
    // or backward clock still gives a small positive step.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(clampedStep(c.dt), c.expected) << c.dt;
}

TEST(FoldRendererRulesTest, PreviewApproachesFallingAt28AndRisingAt16) {
    struct Case {
        float p0, filtered, target;
        double rate;
    } cases[] = {{1, 1, 0, 28}, {0, 0, 1, 16}, {0.5f, 0.5f, 0.2f, 28}, {0.2f, 0.2f, 0.5f, 16}};
    const double dt = 0.016;
    for (const auto& c : cases) {
        // Two smoothing stages share one factor. For the first row a = 1 - exp(-0.016 * 28), about
        // 0.361, so the filtered target falls from 1 to 0.639, and progress then moves towards
        // that value, not towards 0, and lands near 0.870.
        const float a = float(1 - std::exp(-dt * c.rate));
        const float filtered = c.filtered + (c.target - c.filtered) * a;
        const auto out = previewStep(style("Duo"), c.p0, c.filtered, c.target, dt);
        EXPECT_FLOAT_EQ(out.filteredTarget, filtered);
        EXPECT_FLOAT_EQ(out.progress, c.p0 + (filtered - c.p0) * a);
    }
}

TEST(FoldRendererRulesTest, PreviewSnapsWithin2e5) {
    // 0.99999 is about 1e-5 from the target, so both values must land on exactly 1; hence
    // EXPECT_EQ and not a tolerance.
    const auto near = previewStep(style("Duo"), 0.99999f, 0.99999f, 1.0f, 0.016);
    EXPECT_EQ(near.progress, 1.0f);
    EXPECT_EQ(near.filteredTarget, 1.0f);
    const auto far = previewStep(style("Duo"), 0.9f, 0.9f, 1.0f, 0.016);
    EXPECT_LT(far.progress, 1.0f);
}

TEST(FoldRendererRulesTest, CurtainsV3PreviewJumpsToTarget) {
    const auto out = previewStep(style("Curtains V3"), 0.1f, 0.2f, 0.8f, 0.016);
    EXPECT_EQ(out.progress, 0.8f);
    EXPECT_EQ(out.filteredTarget, 0.8f);
}

TEST(FoldRendererRulesTest, LiveFollowsLidMotionThroughDisplayedProgress) {
    LidMotion motion{0.2f, 0.9f, 10.0, 1.0, false};
    const double now = 10.5;
    // A lid motion overrides the target argument, here 0; the next check shows that 0.7 is used
    // once there is no motion.
    const float goal = liveGoal(motion, 0.0f, now);
    EXPECT_FLOAT_EQ(goal, motion.value(now));
    EXPECT_FLOAT_EQ(liveGoal(std::nullopt, 0.7f, now), 0.7f);
    const auto out = liveStep(0.3f, 0.42f, goal, 0.016);
    EXPECT_FLOAT_EQ(out.progress, FoldState::displayedProgress(0.3f, goal, 0.016));
    EXPECT_FLOAT_EQ(out.filteredTarget, 0.42f);  // left alone
}

TEST(FoldRendererRulesTest, ClockWanted) {
    struct Case {
        const char* style;
        ClockInputs in;
        bool wanted;
    } cases[] = {
        {"Curtains V3", {}, true},
        {"Garland", {}, true},
        {"Specter Trap V2", {}, true},
        {"Blinds", {.madeLiveTexture = true}, true},
        {"Blinds", {.hasLidMotion = true, .live = true}, false},  // drawn from the preview picture
        {"Blast Doors", {.madeLiveTexture = true}, true},
        {"Blast Doors V2", {}, false},
        {"Duo", {.hasLidMotion = true, .live = true}, true},
        {"Duo", {.isDesktopDemo = true, .live = true}, true},
        {"Duo", {.hasLidMotion = true}, false},
        {"Duo", {.live = true}, false},
        {"Duo", {.sortingNumbers = true}, true},
        {"Duo", {}, false},
    };
    // Rows with empty inputs show what the style decides alone. For Duo, live or lid motion by
    // itself is not enough; the two must come together.
    for (const auto& c : cases) EXPECT_EQ(clockWanted(style(c.style), c.in), c.wanted) << c.style;
}

TEST(FoldRendererRulesTest, ClockRewinding) {
    // A motion's own direction outranks the flag: 0.8 to 0.1 rewinds with the flag off, and 0.1 to
    // 0.8 does not with it on. Without a motion, both the flag and a negative last argument are
    // needed.
    EXPECT_TRUE(clockRewinding(LidMotion{0.8f, 0.1f, 0, 1, false}, false, 1));
    EXPECT_FALSE(clockRewinding(LidMotion{0.1f, 0.8f, 0, 1, false}, true, 1));
    EXPECT_TRUE(clockRewinding(std::nullopt, true, -0.5f));
    EXPECT_FALSE(clockRewinding(std::nullopt, false, -0.5f));
    EXPECT_FALSE(clockRewinding(std::nullopt, true, 0));
}

TEST(FoldRendererRulesTest, Pausing) {
    struct Case {
        const char* style;
        PauseInputs in;
        bool pauses;
    } cases[] = {
        {"Duo", {.progress = 0.5f, .target = 0.5f}, true},
        {"Duo", {.progress = 0.4f, .target = 0.5f}, false},
        {"Spectral", {.progress = 1, .target = 1, .velocity = 0.2f}, false},
        {"Spectral", {.progress = 1, .target = 1}, true},
        {"Duo", {.progress = 1, .target = 1, .sortingNumbers = true}, false},
        {"Curtains V3", {.progress = 1, .target = 1, .curtainSwayMoving = true}, false},
        {"Curtains V3", {.progress = 1, .target = 1}, true},
        {"Garland", {.progress = 0.5f, .target = 0.5f}, false},
        {"Garland", {.progress = 1, .target = 1}, false},
        {"Garland", {.progress = 0.1f, .target = 0.1f}, true},
        {"Specter Trap V2", {.progress = 1, .target = 1}, true},
        {"Specter Trap V2", {.progress = 0.5f, .target = 0.5f}, false},
        {"Duo", {.progress = 0, .target = 0, .live = true}, true},
        {"Duo", {.progress = 1, .target = 1, .live = true}, false},
    };
    // Progress is printed too because several rows share a style. Garland rests at 0.1 but keeps
    // running at 0.5 and 1, and a live Duo pauses at 0 but not at 1.
    for (const auto& c : cases) EXPECT_EQ(shouldPause(style(c.style), c.in), c.pauses) << c.style << " " << c.in.progress;
}

}  // namespace
}  // namespace snoozle
