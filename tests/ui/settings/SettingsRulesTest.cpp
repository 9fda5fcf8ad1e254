// The settings page's rules that need no view: the slider's arithmetic, value texts, the lid
// response's sanitising and reset rule, the page's optional cards, the spring and the sharing
// choices.
#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/UserDefaults.h"
#include "tests/support/TempDir.h"
#include "ui/settings/LidResponse.h"
#include "ui/settings/SettingsPageFacts.h"
#include "ui/settings/SharingSettings.h"
#include "ui/settings/SliderMaths.h"
#include "ui/settings/Spring.h"

namespace snoozle::ui {
namespace {

// Runs tables of inputs through the settings page's rules and compares the results, exactly
// wherever a stored double matters, because 0.85 must come out as the same double as the default.
// The spring is stepped frame by frame and held against the closed form in springAt. The sharing
// tests work on a defaults file in a temporary folder and record what the two service callbacks
// hear. The two constants give the tables their non-finite inputs, which must still lead to
// ordinary values.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The expected values show the order of work: scale the pointer's offset, clamp it, then snap. At
// x = 107.5 the offset is 100.5 of 200 points, so 70 + 0.5025 * 80 = 110.2 snaps to 110. The snap
// comes last and is not clamped again: with both bounds at 0.33 and a step of 0.05, 0.33 / 0.05 =
// 6.6 rounds to 7, and the result 0.35 lies above the upper bound.
TEST(SliderMathsTest, PointerToValue) {
    struct Case {
        const char* name;
        double x, width, lower, upper, step, expected;
    };
    // A 214 pt slider has 200 pt of thumb travel, starting 7 pt in.
    const std::vector<Case> cases = {
        {"leading end", 7, 214, 70, 150, 1, 70},
        {"trailing end", 207, 214, 70, 150, 1, 150},
        {"before the track", -40, 214, 70, 150, 1, 70},
        {"past the track", 400, 214, 70, 150, 1, 150},
        {"middle, whole degrees", 107.5, 214, 70, 150, 1, 110},
        {"snaps to the nearest step", 7 + 200 * (110.6 - 70) / 80, 214, 70, 150, 1, 111},
        {"no step", 57, 214, 0, 1, 0, 0.25},
        {"negative step: no snapping", 57, 214, 0, 1, -1, 0.25},
        // Steps count from zero, not from the lower end: 0.6 ... 1.5 in 0.05 still lands on
        // multiples of 0.05.
        {"sensitivity step", 7 + 200 * (1.031 - 0.6) / 0.9, 214, 0.6, 1.5, 0.05, 1.05},
        // round(0.85 / 0.05) * 0.05 is 0.8500000000000001 in doubles; the value must be 0.85.
        {"hold 0.85 exactly", 7 + 200 * (0.85 - 0.25) / 1.55, 214, 0.25, 1.8, 0.05, 0.85},
        {"hold 0.35 exactly", 7 + 200 * (0.35 - 0.25) / 1.55, 214, 0.25, 1.8, 0.05, 0.35},
        {"equal bounds", 100, 214, 5, 5, 1, 5},
        {"equal bounds snapped", 100, 214, 0.33, 0.33, 0.05, 0.35},
        // Narrower than 15 pt: the offset from 7 pt is used without scaling, then clamped.
        {"narrow, half", 7.5, 10, 0, 140, 1, 70},
        {"narrow, past", 9, 10, 0, 140, 1, 140},
        {"narrow, before", 3, 10, 0, 140, 1, 0},
        {"not a number", nan, 214, 70, 150, 1, 70},
        {"test angle", 7 + 200 * 0.5, 214, 0, 140, 1, 70},
    };
    for (const Case& c : cases) {
        // Exact equality, with no tolerance, is what tells 0.85 from 0.8500000000000001.
        EXPECT_EQ(SliderMaths::valueAt(c.x, c.width, c.lower, c.upper, c.step), c.expected) << c.name;
    }
}

TEST(SliderMathsTest, SnappedValuesHaveTheStepsDecimals) {
    struct Range {
        double lower, upper, step;
        int decimals;
    };
    for (const Range r : {Range{0.6, 1.5, 0.05, 2}, Range{0.25, 1.8, 0.05, 2}, Range{70, 150, 1, 0}}) {
        for (double x = 0; x <= 214; x += 0.25) {
            const double v = SliderMaths::valueAt(x, 214, r.lower, r.upper, r.step);
            // Printing with the step's decimals and parsing again gives the double nearest to the
            // short decimal. 0.8500000000000001 prints as 0.85 and parses to a different double,
            // so a rounding residue fails.
            EXPECT_EQ(v, QString::number(v, 'f', r.decimals).toDouble()) << r.step << " at " << x;
            EXPECT_GE(v, r.lower);
            EXPECT_LE(v, r.upper);
        }
    }
}

// Goes from a value back to a position: 110 in 70...150 is 40 / 80 = 0.5. Equal bounds would
// divide by zero, so there the result is 0 whatever the value.
TEST(SliderMathsTest, Fraction) {
    struct Case {
        double value, lower, upper, expected;
    };
    const std::vector<Case> cases = {
        {70, 70, 150, 0}, {150, 70, 150, 1}, {110, 70, 150, 0.5},
        {10, 70, 150, 0}, {200, 70, 150, 1},  // drawn clamped
        {5, 5, 5, 0}, {7, 5, 5, 0},           // empty range
        {nan, 0, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SliderMaths::fraction(c.value, c.lower, c.upper), c.expected)
            << c.value << " in " << c.lower << "..." << c.upper;
    }
}

// A key press clamps the old value before it steps: 200 down in 70...150 gives 150 - 1 = 149,
// where stepping first would give 199 and then 150. The sum is snapped, so 135.4 up is 136.4 and
// becomes 136. NaN counts as the lower bound, hence 71.
TEST(SliderMathsTest, ArrowKeys) {
    struct Case {
        double value;
        int direction;
        double lower, upper, step, expected;
    };
    const std::vector<Case> cases = {
        {135, 1, 70, 150, 1, 136},     {135, -1, 70, 150, 1, 134},
        {150, 1, 70, 150, 1, 150},     {70, -1, 70, 150, 1, 70},
        {200, -1, 70, 150, 1, 149},    {0.9, -1, 0.25, 1.8, 0.05, 0.85},
        {0.8, 1, 0.25, 1.8, 0.05, 0.85}, {1.5, 1, 0.6, 1.5, 0.05, 1.5},
        {0.6, -1, 0.6, 1.5, 0.05, 0.6},  {135.4, 1, 70, 150, 1, 136},
        {nan, 1, 70, 150, 1, 71},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SliderMaths::keyValue(c.value, c.direction, c.lower, c.upper, c.step), c.expected)
            << c.value << (c.direction > 0 ? " up" : " down");
    }
}

// Halves round up, not to the even neighbour: 44.5 reads 45 and 70.5 reads 71. The percent texts
// get a fixed US English locale, since the percent format differs between locales and the
// machine's own would change the result.
TEST(LidResponseTest, ValueTexts) {
    struct Case {
        QString text, expected;
    };
    const std::vector<Case> cases = {
        {LidResponse::degreesText(135), QStringLiteral("135°")},
        {LidResponse::degreesText(70.4), QStringLiteral("70°")},
        {LidResponse::degreesText(70.5), QStringLiteral("71°")},
        {LidResponse::degreesText(70.0000001), QStringLiteral("70°")},
        {LidResponse::degreesText(44.5), QStringLiteral("45°")},
        {LidResponse::degreesText(44.4), QStringLiteral("44°")},
        {LidResponse::sensitivityText(1.0), QStringLiteral("1.00×")},
        {LidResponse::sensitivityText(0.6), QStringLiteral("0.60×")},
        {LidResponse::sensitivityText(1.5), QStringLiteral("1.50×")},
        {LidResponse::holdText(0.85), QStringLiteral("0.85s")},
        {LidResponse::holdText(0.25), QStringLiteral("0.25s")},
        {LidResponse::holdText(1.8), QStringLiteral("1.80s")},
        {LidResponse::percentText(0.42, QLocale(QLocale::English, QLocale::UnitedStates)), QStringLiteral("42%")},
        {LidResponse::percentText(0, QLocale(QLocale::English, QLocale::UnitedStates)), QStringLiteral("0%")},
        {LidResponse::percentText(1, QLocale(QLocale::English, QLocale::UnitedStates)), QStringLiteral("100%")},
        {LidResponse::percentText(0.50497, QLocale(QLocale::English, QLocale::UnitedStates)), QStringLiteral("50%")},
        {LidResponse::percentText(nan, QLocale(QLocale::English, QLocale::UnitedStates)), QStringLiteral("0%")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

// Writing one field returns a whole settings value with the fields in the order start angle,
// sensitivity, hold, early peak. Finite numbers out of range go to the nearest bound, while NaN
// and infinity go to the default, so an infinite sensitivity gives 1.0 and not 1.5. In the case
// with {nan, 9, 0.1, true}, the 9 is replaced by the written 0.8, NaN becomes 135 and 0.1 rises to
// 0.25.
TEST(LidResponseTest, WritingOneValueSanitisesAll) {
    using F = LidResponse::Field;
    struct Case {
        const char* name;
        MotionSettings current;
        F field;
        double value;
        MotionSettings expected;
    };
    const std::vector<Case> cases = {
        {"in range", {}, F::startAngle, 100, {100, 1.0, 0.85, false}},
        {"start below range", {}, F::startAngle, 10, {70, 1.0, 0.85, false}},
        {"start above range", {}, F::startAngle, 200, {150, 1.0, 0.85, false}},
        {"start not a number", {}, F::startAngle, nan, {135, 1.0, 0.85, false}},
        {"sensitivity infinite", {}, F::sensitivity, inf, {135, 1.0, 0.85, false}},
        {"sensitivity high", {}, F::sensitivity, 3, {135, 1.5, 0.85, false}},
        {"hold negative", {}, F::holdDuration, -1, {135, 1.0, 0.25, false}},
        {"hold high", {}, F::holdDuration, 2, {135, 1.0, 1.8, false}},
        {"other fields sanitised too", {nan, 9, 0.1, true}, F::sensitivity, 0.8, {135, 0.8, 0.25, true}},
        {"early peak kept", {120, 1.2, 0.5, true}, F::holdDuration, 0.6, {120, 1.2, 0.6, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LidResponse::withValue(c.current, c.field, c.value), c.expected) << c.name;
    }
}

// The default test compares doubles exactly, so even 0.8500000000000001 counts as changed. The
// slider therefore has to return 0.85 itself for a hold dragged back to its default. The name test
// is exact as well, including case.
TEST(LidResponseTest, ResetAndHoldRules) {
    EXPECT_TRUE(LidResponse::isDefault(MotionSettings()));
    EXPECT_TRUE(LidResponse::isDefault({135, 1.0, 0.85, false}));
    // Each entry differs from the defaults in one field, so leaving any field out of the
    // comparison fails here.
    for (const MotionSettings& changed : {MotionSettings{136, 1.0, 0.85, false}, MotionSettings{135, 1.05, 0.85, false},
                                          MotionSettings{135, 1.0, 0.8500000000000001, false},
                                          MotionSettings{135, 1.0, 0.85, true}}) {
        EXPECT_FALSE(LidResponse::isDefault(changed));
    }
    EXPECT_TRUE(LidResponse::holdFollowsHinge(QStringLiteral("Curtains V3")));
    for (const char* other : {"Curtains", "Off", "Duo", "curtains v3"}) {
        EXPECT_FALSE(LidResponse::holdFollowsHinge(QString::fromLatin1(other))) << other;
    }
}

// The cases tie each card to one fact: crash reports follow the leading flag alone, and updates
// need an identifier found in the release set. Opening at the end needs an argument equal to the
// whole switch, so the form with =1 does not count. A missing version leaves the text with its
// trailing space.
TEST(SettingsPageConfigurationTest, OptionalCards) {
    const std::set<std::string> release = {"com.grelm.snoozle", "com.grelm.snoozle.sandbox"};
    struct Case {
        const char* name;
        SettingsPageFacts facts;
        bool crash, updates, end;
        QString version;
    };
    const std::vector<Case> cases = {
        {"development build", {false, "com.grelm.snoozle.dev", release, "1.0.0", {"snoozle"}}, false, false, false,
         QStringLiteral("Snoozle 1.0.0")},
        {"release with endpoint", {true, "com.grelm.snoozle", release, "2.1", {}}, true, true, false,
         QStringLiteral("Snoozle 2.1")},
        {"sandbox, no version", {false, "com.grelm.snoozle.sandbox", release, std::nullopt, {}}, false, true, false,
         QStringLiteral("Snoozle ")},
        {"no identifier", {false, "", release, "1", {}}, false, false, false, QStringLiteral("Snoozle 1")},
        {"opens at the end", {false, "x", release, "1", {"snoozle", "--ui-settings-end"}}, false, false, true,
         QStringLiteral("Snoozle 1")},
        {"look-alike switch", {false, "x", release, "1", {"--ui-settings-end=1"}}, false, false, false,
         QStringLiteral("Snoozle 1")},
    };
    for (const Case& c : cases) {
        const auto config = SettingsPageConfiguration::from(c.facts);
        EXPECT_EQ(config.showsCrashReports, c.crash) << c.name;
        EXPECT_EQ(config.showsUpdates, c.updates) << c.name;
        EXPECT_EQ(config.opensAtEnd, c.end) << c.name;
        EXPECT_EQ(config.versionText, c.version) << c.name;
    }
}

// x(t) = T + (x0 - T + (v0 + w (x0 - T)) t) e^(-w t), w = 2 pi / response.
double springAt(double x0, double v0, double target, double response, double t) {
    // A shorter response makes a stiffer spring: 0.18 s gives w of about 34.9 per second, 0.25 s
    // about 25.1.
    const double w = 2 * M_PI / response;
    // At t = 0 this is x0, and its slope there is v0 because the two w (x0 - target) terms cancel.
    // That lets the formula start afresh from any value and velocity, as the moving target check
    // below needs.
    return target + (x0 - target + (v0 + w * (x0 - target)) * t) * std::exp(-w * t);
}

TEST(SpringTest, CriticallyDamped) {
    for (const double response : {0.18, 0.25}) {
        // Frame by frame equals the closed form, never overshoots and settles.
        CriticallyDampedSpring spring{140, 0};
        double previous = 140;
        for (int frame = 1; frame <= 60; ++frame) {
            // Sixty short steps must land on the single evaluation at frame / 60 within 1e-9. That
            // holds only if each step solves the motion exactly and hands on its velocity; simple
            // Euler steps would drift away.
            spring.advance(96, response, 1.0 / 60);
            EXPECT_NEAR(spring.value, springAt(140, 0, 96, response, frame / 60.0), 1e-9) << response;
            EXPECT_LE(spring.value, previous);
            EXPECT_GE(spring.value, 96);
            previous = spring.value;
        }
        // After one second the slower spring is still off by about 44 * 26.1 * e^-25.1, near 1e-8,
        // well inside the limit.
        EXPECT_NEAR(spring.value, 96, 1e-3);
    }
    // A target that moves mid-way keeps the velocity: the value goes on falling for a while.
    CriticallyDampedSpring spring{140, 0};
    // Three frames are 0.05 s. The value has then fallen from 140 to about 117.1 and moves at
    // about -468 per second.
    for (int i = 0; i < 3; ++i) spring.advance(96, 0.18, 1.0 / 60);
    const double v = spring.velocity, x = spring.value;
    EXPECT_LT(v, 0);
    // The new target 130 is above the value, yet the carried velocity takes it down further, to
    // about 114.2 in this frame. A spring that dropped its velocity on a new target would rise at
    // once.
    spring.advance(130, 0.18, 1.0 / 60);
    EXPECT_NEAR(spring.value, springAt(x, v, 130, 0.18, 1.0 / 60), 1e-9);
    EXPECT_LT(spring.value, x);
}

// The wrapper keeps its value when a later target is set and moves it only in advance(), so the
// driver of the frames decides the pace.
TEST(SpringTest, ValueForQml) {
    SpringValue value;
    value.setResponse(0.18);
    value.setTarget(140);  // the first target is taken at once
    EXPECT_EQ(value.value(), 140);
    EXPECT_FALSE(value.moving());
    value.setTarget(96);
    EXPECT_TRUE(value.moving());
    EXPECT_EQ(value.value(), 140);
    value.advance(1.0 / 60);
    EXPECT_NEAR(value.value(), springAt(140, 0, 96, 0.18, 1.0 / 60), 1e-9);
    // The cap of 120 frames, two seconds, ends the loop even if the spring never reports rest; the
    // check after it then fails instead of hanging.
    for (int i = 0; i < 120 && value.moving(); ++i) value.advance(1.0 / 60);
    EXPECT_FALSE(value.moving());
    // Exact equality: coming to rest must put the value on the target itself, not merely close to
    // it.
    EXPECT_EQ(value.value(), 96);
    value.setImmediate(true);
    value.setTarget(50);
    EXPECT_EQ(value.value(), 50);
    EXPECT_FALSE(value.moving());
}

// The order of the members matters. The defaults need the folder, and sharing needs the defaults
// and calls, which its callbacks reach through this; destruction runs the other way round, so
// sharing goes first.
struct SharingSettingsTest : ::testing::Test {
    test::TempDir folder;
    platform::UserDefaults defaults{folder.path() / "defaults.json"};
    std::vector<std::pair<std::string, bool>> calls;
    SharingSettings sharing{defaults,
                            {[this](bool on) {
                                 // The key is already written when the service hears of it.
                                 EXPECT_EQ(defaults.object(SharingSettings::crashReportsKey), nlohmann::json(on));
                                 calls.emplace_back("crash", on);
                             },
                             [this](bool on) {
                                 EXPECT_EQ(defaults.object(SharingSettings::usageStatsKey), nlohmann::json(on));
                                 calls.emplace_back("usage", on);
                             }}};
};

// An absent key means on, and so does a value that is neither Boolean nor number, such as "no".
// Numbers count as Booleans: 0 is off and 1 is on.
TEST_F(SharingSettingsTest, StoredChoices) {
    struct Case {
        std::optional<nlohmann::json> stored;
        bool expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, true}, {true, true}, {false, false}, {"no", true}, {0, false}, {1, true},
    };
    for (const char* key : {SharingSettings::crashReportsKey, SharingSettings::usageStatsKey}) {
        for (const Case& c : cases) {
            // The store is changed directly, not through sharing, so the one sharing object must
            // report the new content each time and cannot rely on what it read first.
            if (c.stored) defaults.set(key, *c.stored);
            else defaults.remove(key);
            // One side is a std::string, so the keys are compared by text and not by pointer.
            const bool shown = key == std::string(SharingSettings::crashReportsKey) ? sharing.shareCrashReports()
                                                                                    : sharing.shareUsageStats();
            EXPECT_EQ(shown, c.expected) << key << " " << (c.stored ? c.stored->dump() : "absent");
        }
    }
}

TEST_F(SharingSettingsTest, WritesTheKeyThenTellsTheService) {
    int crashChanged = 0, usageChanged = 0;
    // Connected without a receiver object, the lambdas run inside the emit, so the counts are
    // right without an event loop.
    QObject::connect(&sharing, &SharingSettings::shareCrashReportsChanged, [&] { ++crashChanged; });
    QObject::connect(&sharing, &SharingSettings::shareUsageStatsChanged, [&] { ++usageChanged; });
    sharing.setShareCrashReports(false);
    sharing.setShareCrashReports(true);
    sharing.setShareUsageStats(false);
    // Switching on over an absent key stores the Boolean and tells the service, without a change.
    defaults.remove(SharingSettings::usageStatsKey);
    sharing.setShareUsageStats(true);
    EXPECT_EQ(defaults.object(SharingSettings::usageStatsKey), nlohmann::json(true));
    const std::vector<std::pair<std::string, bool>> expected = {
        {"crash", false}, {"crash", true}, {"usage", false}, {"usage", true}};
    // Both absent keys start as on. Crash goes off and on, two calls and two changes. Usage goes
    // off, is on again once its key is removed, and is then set to on: two calls but one change.
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(crashChanged, 2);
    EXPECT_EQ(usageChanged, 1);
}

}  // namespace
}  // namespace snoozle::ui
