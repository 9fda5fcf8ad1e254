/*
 * Checks how MotionSettings is read from the key-value store and written back to it. Saving stores
 * the numbers as they are; reading does the repair, taking the default for a value that is
 * missing, not convertible or not finite and clamping the rest. The tests use a file in a
 * temporary directory and open a second store on it to see what reached the disk.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "lid/MotionSettings.h"
#include "platform/UserDefaults.h"
#include "tests/support/TempDir.h"

namespace snoozle {
namespace {

using nlohmann::json;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The order of the members matters: file is built from dir and defaults from file, and in the
// reverse order of destruction the store goes before its directory.
class MotionSettingsTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path file = dir.path() / "defaults.json";
    platform::UserDefaults defaults{file};
};

TEST_F(MotionSettingsTest, EmptyStoreGivesTheDefaults) {
    const MotionSettings read(defaults);
    EXPECT_EQ(read, MotionSettings());
    EXPECT_EQ(read, MotionSettings(135, 1.0, 0.85, false));
}

// The rows pin these ranges and defaults: start angle 70 to 150, else 135; sensitivity 0.6 to 1.5,
// else 1.0; hold duration 0.25 to 1.8, else 0.85. Infinity counts as unusable and not as very
// large, so it gives 135 and not the upper limit 150.
TEST_F(MotionSettingsTest, DoubleKeysAreClampedOrDefaultedOnRead) {
    struct Case {
        const char* key;
        json stored;
        double expected;
    };
    const Case cases[] = {
        {"motionStartAngle", 200.0, 150},
        {"motionStartAngle", 10.0, 70},
        {"motionStartAngle", 120.5, 120.5},
        {"motionStartAngle", 100, 100},  // stored as an integer
        {"motionStartAngle", "sideways", 135},
        {"motionStartAngle", "120", 135},  // a string does not convert, even a numeric one
        {"motionStartAngle", json::array({120}), 135},
        {"motionStartAngle", json::object({{"a", 1}}), 135},
        {"motionStartAngle", true, 70},  // a Boolean converts to 1
        {"motionStartAngle", inf, 135},
        {"motionStartAngle", -inf, 135},
        {"motionStartAngle", nan, 135},
        {"motionStartAngle", "inf", 135},
        {"motionStartAngle", nullptr, 135},
        {"motionSensitivity", 0.1, 0.6},
        {"motionSensitivity", 9.0, 1.5},
        {"motionSensitivity", 1.25, 1.25},
        {"motionSensitivity", "fast", 1.0},
        {"motionSensitivity", "1.2", 1.0},
        {"motionSensitivity", nan, 1.0},
        {"motionHoldDuration", 5.0, 1.8},
        {"motionHoldDuration", 0.0, 0.25},
        {"motionHoldDuration", -1.0, 0.25},
        {"motionHoldDuration", 0.5, 0.5},
        {"motionHoldDuration", inf, 0.85},
        {"motionHoldDuration", json::array(), 0.85},
    };
    for (const auto& c : cases) {
        // All rows share one file, so a value from an earlier row is still stored when the next
        // key is tested. The check of the other keys holds because the last row of the first two
        // keys, null and NaN, reads as the default; keep such a row last when adding cases.
        platform::UserDefaults store(dir.path() / "case.json");
        store.set(c.key, c.stored);
        const MotionSettings read(store);
        const std::string key = c.key;
        const double value = key == "motionStartAngle"    ? read.startAngle
                             : key == "motionSensitivity" ? read.sensitivity
                                                          : read.holdDuration;
        EXPECT_EQ(value, c.expected) << key << " stored as " << c.stored.dump();
        // The other keys are untouched.
        MotionSettings others = read;
        // Puts the default back into the field under test, so that one comparison covers all the
        // others.
        if (key == "motionStartAngle") others.startAngle = 135;
        if (key == "motionSensitivity") others.sensitivity = 1.0;
        if (key == "motionHoldDuration") others.holdDuration = 0.85;
        EXPECT_EQ(others, MotionSettings()) << key;
    }
}

// No clamping or numeric default applies here: 1 and "YES" read as true, while 0, "no", an array
// and a missing key read as false.
TEST_F(MotionSettingsTest, EarlyPeakIsTheStoresBooleanReading) {
    struct Case {
        json stored;
        bool expected;
    };
    const Case cases[] = {
        {true, true}, {false, false}, {1, true}, {0, false}, {"YES", true}, {"no", false}, {json::array(), false},
    };
    for (const auto& c : cases) {
        defaults.set("motionEarlyPeak", c.stored);
        EXPECT_EQ(MotionSettings(defaults).earlyPeak, c.expected) << c.stored.dump();
    }
    defaults.remove("motionEarlyPeak");
    EXPECT_FALSE(MotionSettings(defaults).earlyPeak);
}

// The store keeps 200, 0.1 and 5 although they lie outside the ranges; only the reading turns them
// into 150, 0.6 and 1.8.
TEST_F(MotionSettingsTest, SaveWritesExactlyTheValuesAndTheClampsApplyOnRead) {
    MotionSettings(200, 0.1, 5, true).save(defaults);
    EXPECT_EQ(defaults.object("motionStartAngle"), json(200.0));
    EXPECT_EQ(defaults.object("motionSensitivity"), json(0.1));
    EXPECT_EQ(defaults.object("motionHoldDuration"), json(5.0));
    EXPECT_EQ(defaults.object("motionEarlyPeak"), json(true));
    EXPECT_EQ(MotionSettings(defaults), MotionSettings(150, 0.6, 1.8, true));

    platform::UserDefaults reread(file);
    EXPECT_EQ(reread.doubleValue("motionStartAngle"), 200.0);
    EXPECT_EQ(MotionSettings(reread), MotionSettings(150, 0.6, 1.8, true));
}

TEST_F(MotionSettingsTest, InRangeSettingsRoundTripThroughTheFile) {
    const MotionSettings saved(97.5, 1.3, 0.4, true);
    saved.save(defaults);
    EXPECT_EQ(MotionSettings(defaults), saved);
    platform::UserDefaults reread(file);
    EXPECT_EQ(MotionSettings(reread), saved);
}

TEST_F(MotionSettingsTest, SavingNonFiniteValuesKeepsTheStoreReadable) {
    defaults.set("style", "Duo");
    // Here the open store is read first, then the file through a second store; both must give the
    // three defaults and keep the valid Boolean.
    MotionSettings(nan, inf, -inf, true).save(defaults);
    EXPECT_EQ(MotionSettings(defaults), MotionSettings(135, 1.0, 0.85, true));

    // JSON has no non-finite numbers: they are written as null, which reads as absent.
    platform::UserDefaults reread(file);
    EXPECT_EQ(MotionSettings(reread), MotionSettings(135, 1.0, 0.85, true));
    EXPECT_EQ(reread.string("style"), "Duo");
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".corrupt"));

    // A later save over the nulls works as usual.
    MotionSettings(120, 1.2, 1.0, false).save(reread);
    EXPECT_EQ(MotionSettings(platform::UserDefaults(file)), MotionSettings(120, 1.2, 1.0, false));
}

// Each variant differs from base in a single field, so a comparison that skipped a field would
// fail on its row.
TEST(MotionSettingsEquality, ComparesAllFourFields) {
    const MotionSettings base(135, 1.0, 0.85, false);
    EXPECT_EQ(base, MotionSettings());
    const MotionSettings different[] = {
        {136, 1.0, 0.85, false},
        {135, 1.1, 0.85, false},
        {135, 1.0, 0.86, false},
        {135, 1.0, 0.85, true},
    };
    for (const auto& d : different) EXPECT_NE(base, d);
}

}  // namespace
}  // namespace snoozle
