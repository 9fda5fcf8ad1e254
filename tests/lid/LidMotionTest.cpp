/*
 * Tests how a lid motion is sampled over time and how the displayed progress moves toward its
 * target. LidMotion::value() is checked as a function of the motion's fields and the given time.
 * FoldState::displayedProgress() takes one step from the current progress, so an animation feeds
 * each result into the next call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lid/FoldState.h"
#include "lid/LidMotion.h"

namespace snoozle {
namespace {

// Before its start a motion of positive duration holds its first value, and after its end the
// last. A falling motion is eased unless it follows the hinge; a rising one is linear. From 0.2 to
// 0.6, starting at 100 for 2, time 101 is halfway and gives 0.4.
TEST(LidMotion, ValueTable) {
    struct Case {
        LidMotion motion;
        double t;
        float expected;
    };
    const LidMotion falling{1, 0, 0, 1, false};
    const LidMotion following{1, 0, 0, 1, true};
    const LidMotion rising{0, 1, 0, 1, false};
    const Case cases[] = {
        {LidMotion{}, -5, 0},
        {LidMotion{}, 0, 0},
        {LidMotion{}, 7, 0},
        {{0.2f, 0.7f, 10, 0, false}, 3, 0.7f},   // zero duration: at `to`, also before `start`
        {{0.2f, 0.7f, 10, -1, false}, 10, 0.7f},  // negative duration
        {falling, -1, 1},
        {falling, 0, 1},
        {falling, 0.25, 0.84375f},  // eased: 0.25² × (3 − 0.5) = 0.15625
        {falling, 0.5, 0.5f},
        {falling, 0.75, 0.15625f},
        {falling, 1, 0},
        {falling, 2, 0},
        {following, 0.25, 0.75f},  // linear
        {following, -1, 1},
        {rising, 0.25, 0.25f},
        {rising, -3, 0},
        {rising, 1.5, 1},
        {{0.5f, 0.5f, 0, 1, false}, 0.3, 0.5f},
        {{0.2f, 0.6f, 100, 2, false}, 101, 0.4f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(c.motion.value(c.t), c.expected)
            << "from " << c.motion.from << " to " << c.motion.to << " start " << c.motion.start << " duration "
            << c.motion.duration << " follows " << c.motion.followsHingeOnReturn << " at " << c.t;
    }
}

// Compares exactly, so the time fraction has to become a float before the multiplication; a
// calculation in double could round differently.
TEST(LidMotion, IsLinearInSinglePrecision) {
    const LidMotion motion{0.1f, 0.9f, 0, 1, false};
    EXPECT_EQ(motion.value(0.3), 0.1f + (0.9f - 0.1f) * 0.3f);
}

// A step is the smallest of three amounts: the gap times 1 − e^(−32 × elapsed), 4.2 × elapsed, and
// 0.085. A tiny gap is closed at once, even when elapsed is negative.
TEST(DisplayedProgress, Table) {
    struct Case {
        float from;
        float to;
        double elapsed;
        float expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {0, 1, 1.0 / 60, 0.07f},                  // 1 − e^(−0.533) ≈ 0.413, limited to 4.2/60
        {1, 0, 1.0 / 60, 0.93f},                  // the same limit downward
        {0.5f, 0.50001f, 1.0 / 60, 0.50001f},     // snap
        {0.5f, 0.50001f, -1, 0.50001f},
        {0.5f, 0.49999f, 10, 0.49999f},
        {0, 1, 1.0, 0.085f},                      // long gaps count as 0.05 s: min(0.21, 0.085)
        {0, 1, nan, 0.085f},
        {0.3f, 0.9f, -1, 0.3f},                   // no time: no step
        {0.3f, 0.9f, 0, 0.3f},
        {0.5f, 0.51f, 1.0 / 60, 0.5f + 0.01f * (1 - std::exp(-32.0 / 60))},  // inside the limits
        {0.5f, 0.49f, 0.05, 0.5f - 0.01f * (1 - std::exp(-1.6))},
        {0, 1, 0.01, 0.042f},                     // 1 − e^(−0.32) ≈ 0.274, limited to 0.042
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(FoldState::displayedProgress(c.from, c.to, c.elapsed), c.expected, 1e-6)
            << c.from << " → " << c.to << " after " << c.elapsed;
    }
}

// The exponential step alone would only approach 0.8; the snap is what makes the final equality
// exact. Early frames are limited to 0.07 each.
TEST(DisplayedProgress, ConvergesWithoutOvershoot) {
    float p = 0;
    for (int frame = 0; frame < 120; ++frame) {
        const float next = FoldState::displayedProgress(p, 0.8f, 1.0 / 60);
        EXPECT_LE(next, 0.8f);
        EXPECT_GE(next, p);
        p = next;
    }
    EXPECT_EQ(p, 0.8f);
}

}  // namespace
}  // namespace snoozle
