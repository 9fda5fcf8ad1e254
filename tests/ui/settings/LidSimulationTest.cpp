// The progress the lid preview shows for a test angle: a synthetic close run through the real
// fold state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/settings/LidResponse.h"

namespace snoozle::ui {
namespace {

double simulated(double angle, MotionSettings settings = {}) { return LidResponse::simulatedProgress(angle, settings); }

// The fold state's target for a close that began at `start`, without early peak.
float target(double start, double angle, double sensitivity) {
    const double travel = std::min(1.0, (start - angle) / (start - 12));
    return static_cast<float>(1 - std::pow(1 - travel, 2.1 * sensitivity));
}

TEST(LidSimulationTest, DefaultSettings) {
    // A single sweep sample then rest, and closes that never get 3 degrees below the start.
    for (int angle = 133; angle <= 140; ++angle) EXPECT_EQ(simulated(angle), 0) << angle;
    EXPECT_GT(simulated(132), 0);
    EXPECT_FLOAT_EQ(static_cast<float>(simulated(132)), target(135, 132, 1.0));
    for (int angle = 0; angle <= 12; ++angle) EXPECT_EQ(simulated(angle), 1) << angle;
    EXPECT_GT(simulated(13), 0.99);
    EXPECT_LT(simulated(13), 1);
    // Just over one half at 100 degrees.
    EXPECT_FLOAT_EQ(static_cast<float>(simulated(100)), target(135, 100, 1.0));
    EXPECT_GT(simulated(100), 0.5);
    EXPECT_LT(simulated(100), 0.51);
    // Falls steadily as the test angle rises.
    for (int angle = 1; angle <= 140; ++angle) EXPECT_LE(simulated(angle), simulated(angle - 1)) << angle;
}

TEST(LidSimulationTest, FollowsTheTargetCurve) {
    // With a hold of at least the rest, the result is the target at the test angle for every
    // start angle (a start above 139 counts as 139, the sweep's first sample).
    for (const double start : {70.0, 100.0, 135.0, 139.0, 150.0}) {
        const double effective = std::min(start, 139.0);
        for (const double sensitivity : {0.6, 1.0, 1.5}) {
            for (const double hold : {0.35, 0.85, 1.8}) {
                const MotionSettings settings{start, sensitivity, hold, false};
                for (int angle = 0; angle <= effective - 3; ++angle) {
                    EXPECT_FLOAT_EQ(static_cast<float>(simulated(angle, settings)),
                                    target(effective, angle, sensitivity))
                        << "start " << start << " sensitivity " << sensitivity << " hold " << hold << " at " << angle;
                }
                // The close first produces progress 3 degrees below the start.
                EXPECT_EQ(simulated(effective - 2, settings), 0) << start;
            }
        }
    }
    // Grows with the sensitivity at a fixed angle.
    EXPECT_LT(simulated(100, {135, 0.6, 0.85, false}), simulated(100, {135, 1.0, 0.85, false}));
    EXPECT_LT(simulated(100, {135, 1.0, 0.85, false}), simulated(100, {135, 1.5, 0.85, false}));
}

TEST(LidSimulationTest, LowStartAngle) {
    const MotionSettings settings{70, 1.0, 0.85, false};
    EXPECT_EQ(simulated(68, settings), 0);
    EXPECT_GT(simulated(67, settings), 0);
}

TEST(LidSimulationTest, ShortHoldReleasesDuringTheRest) {
    for (const double hold : {0.25, 0.30}) {
        for (const int angle : {120, 100, 60, 20}) {
            const double released = simulated(angle, {135, 1.0, hold, false});
            const double held = simulated(angle, {135, 1.0, 0.85, false});
            EXPECT_GT(released, 0) << hold << " at " << angle;
            EXPECT_LT(released, held) << hold << " at " << angle;
        }
    }
}

TEST(LidSimulationTest, EarlyPeakStaysInRange) {
    for (int angle = 0; angle <= 140; angle += 4) {
        const double p = simulated(angle, {135, 1.0, 0.85, true});
        EXPECT_GE(p, 0) << angle;
        EXPECT_LE(p, 1) << angle;
    }
    EXPECT_GT(simulated(60, {135, 1.0, 0.85, true}), 0);
}

TEST(LidSimulationTest, AnglesOutsideTheSensorsRange) {
    for (const double angle : {-1.0, -1e12, std::numeric_limits<double>::quiet_NaN(),
                               -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                               400.0}) {
        EXPECT_EQ(simulated(angle), 0) << angle;
    }
}

}  // namespace
}  // namespace snoozle::ui
