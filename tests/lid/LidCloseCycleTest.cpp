#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "lid/LidCloseCycle.h"

namespace snoozle {
namespace {

TEST(LidCloseCycle, NewDetectorHasNoCycle) {
    const LidCloseCycle cycle;
    EXPECT_FALSE(cycle.origin());
    EXPECT_EQ(cycle.lowest(), 0);
}

TEST(LidCloseCycle, ObserveSequence) {
    struct Step {
        std::optional<double> angle;
        std::optional<double> confirmedFrom;
        bool begins;
        std::optional<double> origin;
        double lowest;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Step steps[] = {
        {120, std::nullopt, false, std::nullopt, 0},  // no cycle, nothing confirmed
        {80, 130, true, 130, 80},
        {70, std::nullopt, false, 130, 70},
        {60, 125, false, 130, 60},   // a cycle is open: the old origin stays
        {std::nullopt, 100, false, 130, 60},  // invalid angles change nothing
        {nan, 100, false, 130, 60},
        {361, 100, false, 130, 60},
        {-1, 100, false, 130, 60},
        {71.5, std::nullopt, false, 130, 60},  // risen 11.5
        {72, std::nullopt, false, std::nullopt, 60},  // risen 12: the cycle ends
        {75, 100, true, 100, 75},
        {85, std::nullopt, false, 100, 75},
        {87, 90, true, 90, 87},         // risen 12 ends the cycle and a new one begins with the same sample
        {89.5, std::nullopt, false, std::nullopt, 87},  // within a degree of 90
    };
    LidCloseCycle cycle;
    int index = 0;
    for (const auto& s : steps) {
        EXPECT_EQ(cycle.observe(s.angle, s.confirmedFrom), s.begins) << "step " << index;
        EXPECT_EQ(cycle.origin(), s.origin) << "step " << index;
        EXPECT_EQ(cycle.lowest(), s.lowest) << "step " << index;
        ++index;
    }
}

TEST(LidCloseCycle, BackWithinADegreeOfTheOriginEndsTheCycle) {
    struct Case {
        double angle;
        bool ends;
    };
    const Case cases[] = {{129, true}, {128.9, false}, {135, true}, {130, true}};
    for (const auto& c : cases) {
        LidCloseCycle cycle;
        ASSERT_TRUE(cycle.observe(125, 130));
        EXPECT_FALSE(cycle.observe(c.angle, std::nullopt));
        EXPECT_EQ(!cycle.origin(), c.ends) << c.angle;
    }
}

}  // namespace
}  // namespace snoozle
