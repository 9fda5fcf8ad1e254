/*
 * Feeds FoldState hand-made lid angles with explicit times and checks the fold progress, from 0 to
 * 1, that comes out. A test builds a state with stateFor, drives it through sample, and calls
 * beginPlayback once a gesture is running; before that call a close is tracked but progress stays
 * 0. From then on progress is the target level and presentation is the timed motion toward it. The
 * order of samples matters, because each one is judged against the previous angle and time. Groups
 * of tests cover gesture start, pace, release, the two curves, whole 30 Hz traces, and the curtain
 * style, which follows the lid back up instead of releasing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "lid/FoldState.h"

namespace snoozle {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// Progress is compared as a float, so expected values carry about seven digits and are matched to
// this margin. Checks that use EXPECT_EQ instead rely on a value being copied or set, not
// recomputed.
constexpr double tolerance = 1e-6;

// Default settings behave as a start angle of 135, sensitivity 1 and the power curve; the numbers
// expected in the tests that omit settings depend on that.
FoldState stateFor(FoldStyle::Case style, MotionSettings settings = {}) { return FoldState(settings, FoldStyle(style)); }

// Sensor time of sample k at 30 samples per second.
double at(int k) { return k / 30.0; }
// A lid closing at 45 degrees per second from 140.
double closing45(int k) { return 140 - 1.5 * k; }

// 140 then `angle` 1/32 s later: a gesture that starts at 135 with no pace estimate yet, shown at
// once, so that the progress is the curve's value for the travel (135 - angle) / 123.
FoldState jumpTo(FoldStyle::Case style, MotionSettings settings, double angle) {
    // The only downward step marks its time without giving a pace, so nothing stretches the
    // motion. The angle must be 132 or lower, otherwise no gesture starts and beginPlayback has no
    // effect.
    FoldState state = stateFor(style, settings);
    state.sample(140, 0);
    state.sample(angle, 1.0 / 32);
    state.beginPlayback(1.0 / 32);
    return state;
}

TEST(FoldState, StartsEmpty) {
    // The values differ from the ones used elsewhere here, so a state that ignored its constructor
    // arguments would fail the next check.
    const FoldState state = stateFor(FoldStyle::Case::duo, MotionSettings(120, 1.2, 0.5, true));
    EXPECT_EQ(state.settings, MotionSettings(120, 1.2, 0.5, true));
    EXPECT_EQ(state.style.rawValue(), "Duo");
    EXPECT_EQ(state.progress, 0);
    EXPECT_EQ(state.presentation, LidMotion{});
    EXPECT_FALSE(state.isClosing);
    EXPECT_FALSE(state.gestureStartAngle);
    EXPECT_FALSE(state.candidateAngle());
    EXPECT_FALSE(state.lastTravelAngle());
    EXPECT_FALSE(state.secondsPerDegree());
    EXPECT_FALSE(state.playbackReady());
    EXPECT_FALSE(state.curtainOpening());
    EXPECT_EQ(state.gestureStartProgress(), 0);
}

TEST(FoldState, GestureStartsThreeDegreesBelowTheStartAngle) {
    struct Step {
        double angle;
        std::optional<double> candidate;
        bool closing;
    };
    // The 3 degrees count from the lower of the start angle and the previous angle: 136 to 134
    // crosses 135, so the candidate is 135, not 136. At 133 the descent is 2, at 132 it is exactly
    // 3, and the limit is inclusive.
    const Step steps[] = {
        {140, std::nullopt, false},  // starts the stream
        {136, std::nullopt, false},  // above the start angle
        {134, 135, false},           // descent measured from the start angle
        {133, 135, false},
        {132, 135, true},
    };
    FoldState state = stateFor(FoldStyle::Case::duo);
    int k = 0;
    for (const auto& s : steps) {
        state.sample(s.angle, at(k));
        EXPECT_EQ(state.candidateAngle(), s.candidate) << s.angle;
        EXPECT_EQ(state.isClosing, s.closing) << s.angle;
        ++k;
    }
    EXPECT_EQ(state.gestureStartAngle, 135);
    EXPECT_EQ(state.lastTravelAngle(), 132);
    EXPECT_EQ(state.progress, 0);  // nothing until the overlay shows
    EXPECT_FALSE(state.playbackReady());

    // The descent made before the overlay appeared is not lost: the first progress is computed
    // from the 3 degrees already travelled, not from zero at this moment.
    state.beginPlayback(at(4));
    EXPECT_TRUE(state.playbackReady());
    EXPECT_NEAR(state.progress, 0.0505330, tolerance);  // 1 - (120/123)^2.1
    EXPECT_EQ(state.presentation.to, state.progress);
    EXPECT_EQ(state.presentation.from, 0);
    EXPECT_EQ(state.presentation.duration, 0);  // a brisk close: no easing time
}

TEST(FoldState, IdleStepRules) {
    struct Case {
        const char* what;
        std::vector<double> angles;  // 1/32 s apart
        std::optional<double> candidate;
        std::optional<double> gestureStart;
    };
    // The candidate is the angle from which the descent is measured. In the third row 130 to 128
    // is only 2 degrees, opening to 131 moves the candidate there, and 128 is then 3 below it, so
    // the gesture starts at 131 and not at 130. Steps of 1/32 s keep the stream unbroken, so only
    // the angles decide each result.
    const Case cases[] = {
        {"above the start angle clears the candidate", {134, 133, 140}, std::nullopt, std::nullopt},
        {"opening moves the candidate up", {130, 128, 131}, 131, std::nullopt},
        {"measured from the reopened angle", {130, 128, 131, 129, 128}, 131, 131},
        {"measured from the lower of start angle and previous", {150, 133}, 135, std::nullopt},
        {"entering from above", {150, 133, 132}, 135, 135},
        {"2.9 degrees is not enough", {120, 118, 117.1}, 120, std::nullopt},
        {"resting adds no travel", {120, 119, 119, 119, 118}, 120, std::nullopt},
        {"the candidate is kept until a release", {120, 119, 118.5, 117}, 120, 120},
    };
    for (const auto& c : cases) {
        FoldState state = stateFor(FoldStyle::Case::duo);
        for (std::size_t i = 0; i < c.angles.size(); ++i) state.sample(c.angles[i], i / 32.0);
        EXPECT_EQ(state.candidateAngle(), c.candidate) << c.what;
        EXPECT_EQ(state.gestureStartAngle, c.gestureStart) << c.what;
        // A gesture start angle and the closing flag must appear together; neither may be set
        // without the other.
        EXPECT_EQ(state.isClosing, c.gestureStart.has_value()) << c.what;
    }
}

TEST(FoldState, ClosingCadence) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> samples;  // (angle, time)
        std::optional<double> secondsPerDegree;
    };
    // Pace is the time since the last downward step divided by the degrees moved, with a step
    // under one degree counted as one. A new pace within a factor of 1.6 of the old is averaged
    // with it: 0.1 and 0.15 give 0.125. Beyond that it replaces the old one, so 0.1 then 0.2 gives
    // 0.2. In the capped row the last step comes 3.8 s after the one before it and is cut to 3;
    // its resting samples are 0.4 s apart because a gap of 0.5 s would restart the stream.
    const Case cases[] = {
        {"the first step only marks its time", {{130, 0}, {129, 0.1}}, std::nullopt},
        {"one degree per 0.1 s", {{130, 0}, {129, 0.1}, {128, 0.2}}, 0.1},
        {"two degrees in 0.2 s", {{130, 0}, {129, 0.1}, {127, 0.3}}, 0.1},
        {"a step under a degree counts whole", {{130, 0}, {129, 0.1}, {128.5, 0.3}}, 0.2},
        {"a similar pace is averaged", {{130, 0}, {129, 0.1}, {128, 0.2}, {127, 0.32}}, 0.11},
        {"a much slower pace replaces", {{130, 0}, {129, 0.1}, {128, 0.2}, {127, 0.4}}, 0.2},
        {"a much faster pace replaces", {{130, 0}, {129, 0.1}, {128, 0.2}, {126, 0.3}}, 0.05},
        {"within 1.6 times is averaged", {{130, 0}, {129, 0.1}, {128, 0.2}, {127, 0.35}}, 0.125},
        {"resting keeps the last step time", {{130, 0}, {129, 0.1}, {129, 0.3}, {128, 0.4}}, 0.3},
        {"capped at 3 s per degree",
         {{130, 0}, {129, 0.1}, {128, 0.2}, {128, 0.6}, {128, 1.0}, {128, 1.4}, {128, 1.8}, {128, 2.2}, {128, 2.6},
          {128, 3.0}, {128, 3.4}, {128, 3.8}, {127.5, 4.0}},
         3.0},
        {"opening clears the estimate", {{130, 0}, {129, 0.1}, {128, 0.2}, {128.5, 0.3}}, std::nullopt},
        {"above the start angle clears it", {{130, 0}, {129, 0.1}, {128, 0.2}, {136, 0.3}}, std::nullopt},
    };
    for (const auto& c : cases) {
        FoldState state = stateFor(FoldStyle::Case::duo);
        for (const auto& [angle, t] : c.samples) state.sample(angle, t);
        // Must be an ASSERT: the branch below dereferences the state's optional on the strength of
        // the expected one.
        ASSERT_EQ(state.secondsPerDegree().has_value(), c.secondsPerDegree.has_value()) << c.what;
        if (c.secondsPerDegree) {
            EXPECT_NEAR(*state.secondsPerDegree(), *c.secondsPerDegree, 1e-12) << c.what;
        }
    }
}

TEST(FoldState, BrokenStreamRestarts) {
    struct Case {
        const char* what;
        std::optional<double> angle;
        double t;
        bool restarted;
    };
    // After 134 at 0 and 133 at 0.1, 131 starts a gesture at 134 unless the stream restarts.
    const Case cases[] = {
        {"0.49 s later", 131, 0.59, false},
        {"0.5 s later", 131, 0.6, true},
        {"the same time", 131, 0.1, true},
        {"time running backwards", 131, 0.05, true},
    };
    // A gap of 0.5 s or more, or a time that does not increase, makes the sample the first of a
    // new stream. It then has no earlier angle to be compared with, which is why the candidate is
    // empty as well. At 0.59 the gap is 0.49 s and 131 still counts as 3 degrees below 134.
    for (const auto& c : cases) {
        FoldState state = stateFor(FoldStyle::Case::duo);
        state.sample(134, 0);
        state.sample(133, 0.1);
        state.sample(c.angle, c.t);
        EXPECT_EQ(state.isClosing, !c.restarted) << c.what;
        EXPECT_EQ(state.candidateAngle().has_value(), !c.restarted) << c.what;
        // Holds in both outcomes, since playback is never begun here.
        EXPECT_EQ(state.progress, 0) << c.what;
    }
}

TEST(FoldState, InvalidSampleEmptiesTheState) {
    struct Case {
        std::optional<double> angle;
        double t;
    };
    // An angle must be present, finite and within 0 to 360, and the time must be finite. A single
    // failure of either kind empties the gesture, the playback and the progress at once, with no
    // eased return.
    const Case cases[] = {{std::nullopt, 0.3}, {361, 0.3}, {-1, 0.3}, {nan, 0.3}, {inf, 0.3}, {100, nan}, {100, inf}};
    for (const auto& c : cases) {
        const std::string what = (c.angle ? std::to_string(*c.angle) : "none") + " at " + std::to_string(c.t);
        FoldState state = stateFor(FoldStyle::Case::duo);
        // Sample 5 is 132.5, only 2.5 below 135; sample 6 is 131 and starts the gesture. Many
        // tests below call beginPlayback at sample 6 for this reason.
        for (int k = 0; k <= 6; ++k) state.sample(closing45(k), at(k));
        state.beginPlayback(at(6));
        // These two guards make sure there is something to empty, otherwise the checks after the
        // bad sample would pass on a state that never moved.
        ASSERT_TRUE(state.isClosing);
        ASSERT_GT(state.progress, 0);

        state.sample(c.angle, c.t);
        EXPECT_FALSE(state.isClosing) << what;
        EXPECT_FALSE(state.gestureStartAngle) << what;
        EXPECT_FALSE(state.playbackReady()) << what;
        EXPECT_EQ(state.progress, 0) << what;
        EXPECT_EQ(state.presentation, LidMotion{}) << what;

        // The next valid sample only starts a new stream: 131 is not measured against anything.
        state.sample(131, 0.4);
        state.sample(130, 0.43);
        // The candidate is the previous angle, 131, because it lies below the start angle. If the
        // old stream had survived, the earlier gesture's 135 would show up here.
        EXPECT_EQ(state.candidateAngle(), 131) << what;
        EXPECT_FALSE(state.isClosing) << what;
    }
    // 360 and 0 are valid angles.
    FoldState state = stateFor(FoldStyle::Case::duo);
    // Both ends of the range are accepted, and one step across it is enough: the descent is
    // measured from 135, so the drop to 0 starts a gesture.
    state.sample(360, 0);
    state.sample(0, 0.1);
    EXPECT_TRUE(state.isClosing);
}

TEST(FoldState, ResetKeepsSettingsAndStyleAndMayStartTheStream) {
    FoldState state = stateFor(FoldStyle::Case::duo, MotionSettings(120, 1, 0.5, false));
    for (int k = 0; k <= 6; ++k) state.sample(100 - 1.5 * k, at(k));
    state.beginPlayback(at(6));
    ASSERT_GT(state.progress, 0);

    // With an angle and a time, reset also acts as the first sample of the new stream. The next
    // sample is therefore compared with 110, and 107 completes the 3 degrees at once.
    state.reset(110, 1.0);
    EXPECT_EQ(state.settings, MotionSettings(120, 1, 0.5, false));
    EXPECT_EQ(state.style.rawValue(), "Duo");
    EXPECT_EQ(state.progress, 0);
    EXPECT_EQ(state.presentation, LidMotion{});
    EXPECT_FALSE(state.isClosing);
    EXPECT_FALSE(state.playbackReady());
    EXPECT_FALSE(state.secondsPerDegree());
    state.sample(107, 1.03);  // measured from the reset sample
    EXPECT_EQ(state.gestureStartAngle, 110);

    // Without them the stream is left empty, so 104 has nothing before it and cannot set a
    // candidate, although it is lower than the previous 107.
    state.reset(std::nullopt, std::nullopt);
    state.sample(104, 1.06);  // only starts the stream
    EXPECT_FALSE(state.candidateAngle());
    EXPECT_FALSE(state.isClosing);
}

// Builds a gesture at a steady pace (one degree per `pace` seconds, start 134, gesture at 131,
// last step at 3 × pace) and lets the lid rest.
TEST(FoldState, RestThresholdIsTheLongerOfHoldDurationAndHoldTime) {
    struct Case {
        double pace;
        double holdDuration;
        double threshold;
    };
    // The hold time is 1/30 + 1.2 × pace × slowness, where slowness is (pace - 1/30) × 20 kept
    // within 0 and 1. For 0.0625 slowness is 0.5833333 and the hold time about 0.077 s; for 0.125
    // it is capped at 1, giving 0.183 s; for 0.03125 it is 0. The lid is released after the longer
    // of this and the configured hold duration, so a slow close is not mistaken for a rest between
    // two steps.
    const Case cases[] = {
        {0.125, 0.85, 0.85},
        {0.125, 0.25, 0.25},                               // hold time 1/30 + 0.15 is shorter
        {0.25, 0.25, 1.0 / 30 + 0.3},                      // slow lid: 1/30 + 1.2 × 0.25
        {0.4, 0.25, 1.0 / 30 + 0.48},
        {0.0625, 0, 1.0 / 30 + 1.2 * 0.0625 * 0.5833333},  // partly slow
        {0.03125, 0, 1.0 / 30},                            // brisk: the least hold time
    };
    for (const auto& c : cases) {
        FoldState state = stateFor(FoldStyle::Case::duo, MotionSettings(135, 1, c.holdDuration, false));
        // Three equal steps: the first marks its time, the next two give the same pace, so
        // averaging leaves it at exactly the value under test. The third also completes the 3
        // degrees.
        for (int i = 0; i <= 3; ++i) state.sample(134 - i, i * c.pace);
        ASSERT_TRUE(state.isClosing);
        ASSERT_NEAR(*state.secondsPerDegree(), c.pace, 1e-12);
        const double last = 3 * c.pace;
        // The resting samples in between keep each gap under 0.5 s. For a threshold of 0.85 they
        // fall at 0.25, 0.5 and 0.75, then 0.848 must still be closing and 0.852 released; without
        // them the long gap would restart the stream and end the gesture for the wrong reason.
        for (double rest = 0.25; rest < c.threshold - 0.002; rest += 0.25) state.sample(131, last + rest);
        state.sample(131, last + c.threshold - 0.002);
        EXPECT_TRUE(state.isClosing) << "pace " << c.pace << " hold " << c.holdDuration;
        state.sample(131, last + c.threshold + 0.002);
        EXPECT_FALSE(state.isClosing) << "pace " << c.pace << " hold " << c.holdDuration;
    }
}

TEST(FoldState, ReopeningByThreeDegreesReleases) {
    struct Case {
        double reopen;
        bool releases;
    };
    const Case cases[] = {{0.5, false}, {2, false}, {2.9, false}, {3, true}, {10, true}};
    for (const auto& c : cases) {
        FoldState state = stateFor(FoldStyle::Case::duo);
        // Sample 20 is at 110, the lowest angle, from which the reopening is measured.
        for (int k = 0; k <= 20; ++k) state.sample(closing45(k), at(k));
        state.beginPlayback(at(20));
        const float level = state.progress;
        state.sample(110 + c.reopen, at(21));
        EXPECT_EQ(state.isClosing, !c.releases) << c.reopen;
        // A release does not change progress on the sample that causes it. The return only begins
        // at that time, and later samples bring the level down.
        EXPECT_EQ(state.progress, level) << c.reopen;
        if (c.releases) {
            // The fields are from, to, start, duration and followsHingeOnReturn. The return takes
            // longer from a deeper fold: a level of 0.379 gives 0.32 + 0.24 × 0.379, about 0.411
            // s.
            EXPECT_EQ(state.presentation, (LidMotion{level, 0, at(21), 0.32 + 0.24 * level, false}));
            EXPECT_FALSE(state.gestureStartAngle);
            EXPECT_FALSE(state.candidateAngle());
            EXPECT_FALSE(state.secondsPerDegree());
            // Playback outlives the gesture, because the overlay still has to show the way back to
            // 0.
            EXPECT_TRUE(state.playbackReady());
        }
    }
}

TEST(FoldState, ReleaseWithoutProgressEndsPlayback) {
    FoldState state = stateFor(FoldStyle::Case::duo);
    for (int k = 0; k <= 8; ++k) state.sample(closing45(k), at(k));
    ASSERT_TRUE(state.isClosing);
    // Sample 8 is at 128, so this is 131, exactly the 3 degrees that release. As the level is 0
    // there is nothing to play back, and playback readiness is dropped at once while the motion
    // keeps the base 0.32 s.
    state.sample(closing45(8) + 3, at(9));  // released before the overlay showed
    EXPECT_FALSE(state.isClosing);
    EXPECT_EQ(state.progress, 0);
    EXPECT_FALSE(state.playbackReady());
    EXPECT_EQ(state.presentation, (LidMotion{0, 0, at(9), 0.32, false}));
}

TEST(FoldState, ProgressNeverFallsDuringAGesture) {
    // The gesture starts at the third value, 132. Every later rise stays under 3 degrees above the
    // lowest angle so far, the largest being 112 to 114.9, so the lid is never released and
    // progress has to hold its level through rests and small reopenings.
    const double angles[] = {140, 134, 132, 130, 131, 129, 129, 131.5, 128, 126, 127, 125, 125, 123, 125.5,
                             122, 120, 119, 121, 118, 117, 116, 117.5, 115, 112, 114.9, 110};
    for (const bool earlyPeak : {false, true}) {
        FoldState state = stateFor(FoldStyle::Case::mercury, MotionSettings(135, 1, 0.85, earlyPeak));
        float last = 0;
        int k = 0;
        for (const double a : angles) {
            state.sample(a, at(k));
            if (k == 3) state.beginPlayback(at(k));
            if (k >= 3) {
                ASSERT_TRUE(state.isClosing) << "sample " << k;
                EXPECT_GE(state.progress, last) << "sample " << k;
                EXPECT_GE(state.presentation.to, state.presentation.from) << "sample " << k;
                EXPECT_EQ(state.presentation.to, state.progress) << "sample " << k;
                last = state.progress;
            }
            ++k;
        }
        // Progress stuck at 0 would satisfy every comparison above; this makes sure that it really
        // rose.
        EXPECT_GT(last, 0.2f);
    }
}

TEST(FoldState, PowerCurveFollowsSensitivity) {
    struct Case {
        double sensitivity;
        double angle;
        float phase;
    };
    // The progress is 1 - (1 - travel)^(2.1 × sensitivity). Travel runs from the gesture start to
    // 12 degrees, so 73.5 gives 61.5 / 123 = 0.5. A higher sensitivity raises the exponent and
    // brings the fold forward without changing its two ends.
    const Case cases[] = {
        {1.0, 73.5, 0.7667418f},  // travel 0.5: 1 - 0.5^2.1
        {1.5, 73.5, 0.8873437f},  // 1 - 0.5^3.15
        {0.6, 73.5, 0.5824560f},  // 1 - 0.5^1.26
        {1.0, 12, 1},
        {1.0, 5, 1},              // below 12 degrees the travel stays full
        {1.0, 132, 0.0505330f},
    };
    for (const auto& c : cases) {
        const FoldState state = jumpTo(FoldStyle::Case::duo, MotionSettings(135, c.sensitivity, 0.85, false), c.angle);
        EXPECT_NEAR(state.progress, c.phase, tolerance) << c.sensitivity << " at " << c.angle;
        // The duration is 0 because one step gives no pace, so the new level applies at once.
        EXPECT_EQ(state.presentation, (LidMotion{0, state.progress, 1.0 / 32, 0, false}));
    }
}

TEST(FoldState, EarlyPeakCurve) {
    struct Case {
        FoldStyle::Case style;
        double sensitivity;
        double angle;
        float phase;
        double duration;  // min(0.115 × sweep, 0.55) × phase
    };
    // Unlike the power curve, both the phase and the duration depend on the style, through its
    // sweep. Mercury's 3.6 gives 0.115 × 3.6 = 0.414 s at full phase, and 0.414 × 0.3794734 =
    // 0.1571020 s in the first row. The 0.55 limit is not reached by the sweeps used here. The
    // duration is above 0 even though there is no pace estimate.
    const Case cases[] = {
        {FoldStyle::Case::mercury, 1.0, 110.4, 0.3794734f, 0.1571020},  // sweep 3.6, k ≈ 3.60, travel 0.2
        {FoldStyle::Case::mercury, 1.0, 73.5, 0.8117390f, 0.3360599},   // travel 0.5
        {FoldStyle::Case::mercury, 1.0, 12, 1, 0.414},
        {FoldStyle::Case::mercury, 1.5, 110.4, 0.4514196f, 0.1868877},  // k ≈ 4.69
        {FoldStyle::Case::mercury, 1.5, 73.5, 0.8581764f, 0.3552850},
        {FoldStyle::Case::duo, 1.0, 110.4, 0.3716086f, 0.1111110},      // sweep 2.6, k ≈ 3.49
        {FoldStyle::Case::duo, 1.5, 73.5, 0.8536755f, 0.2552490},
        {FoldStyle::Case::spectral, 1.0, 110.4, 0.3728433f, 0.1200555}, // sweep 2.8
    };
    for (const auto& c : cases) {
        const FoldState state = jumpTo(c.style, MotionSettings(135, c.sensitivity, 0.85, true), c.angle);
        EXPECT_NEAR(state.progress, c.phase, tolerance) << state.style.rawValue() << " at " << c.angle;
        EXPECT_NEAR(state.presentation.duration, c.duration, tolerance) << state.style.rawValue() << " at " << c.angle;
        EXPECT_EQ(state.presentation.to, state.progress);
        EXPECT_FALSE(state.presentation.followsHingeOnReturn);
    }
}

TEST(FoldState, EarlyPeakIsChosenWhenTheGestureStarts) {
    FoldState state = jumpTo(FoldStyle::Case::mercury, MotionSettings(135, 1, 0.85, false), 110.4);
    EXPECT_NEAR(state.progress, 0.3741230f, tolerance);  // 1 - 0.8^2.1
    // Settings can be changed while a gesture runs, but the curve was fixed when it began.
    // Switching midway would make the level jump: at travel 0.5 the early-peak curve for this
    // style and sensitivity gives 0.8117390 instead.
    state.settings.earlyPeak = true;
    state.sample(73.5, 2.0 / 32);
    EXPECT_NEAR(state.progress, 0.7667418f, tolerance);  // still the power curve
}

TEST(FoldState, BaseDurationFollowsASlowPace) {
    // One degree per 0.125 s: the motion toward each target takes the whole 0.125 s.
    FoldState state = stateFor(FoldStyle::Case::duo);
    // The previous angle 134 lies below 135, so the gesture starts there and the full travel is
    // 134 - 12 = 122 degrees, the divisor in the expected values.
    for (int i = 0; i <= 3; ++i) state.sample(134 - i, i * 0.125);
    state.beginPlayback(0.375);
    const float first = 0.0509415f;  // 1 - (119/122)^2.1
    EXPECT_NEAR(state.progress, first, tolerance);
    EXPECT_NEAR(state.presentation.duration, 0.125, 1e-12);
    // The motion is linear while closing: half of the duration shows half of the level.
    EXPECT_NEAR(state.presentation.value(0.4375), first / 2, tolerance);

    // Half-way through, a quicker step (0.0625 s) replaces the pace: the next motion starts from
    // the level shown now and lasts (0.0625 - 1/30) × 20 × 0.0625 s.
    state.sample(130, 0.4375);
    // Starting from the shown level, not from the previous target of 0.0509415, keeps the picture
    // continuous when a sample arrives before the last motion has finished.
    EXPECT_NEAR(state.presentation.from, 0.0254708f, tolerance);
    EXPECT_NEAR(state.presentation.to, 0.0676122f, tolerance);  // 1 - (118/122)^2.1
    EXPECT_NEAR(state.presentation.duration, 0.0364583, 1e-6);
    EXPECT_EQ(state.presentation.start, 0.4375);
}

TEST(FoldState, BeginPlaybackRules) {
    struct Case {
        const char* what;
        FoldStyle::Case style;
        double after;  // seconds after the last downward step
        bool ready;
    };
    // A late overlay must not open on a gesture that resting would already have ended, so the time
    // has to lie from the last downward step up to, but not including, the rest threshold. The
    // curtain style has no such upper limit because resting does not release it, yet it still
    // needs a finite time.
    const Case cases[] = {
        {"right away", FoldStyle::Case::duo, 0, true},
        {"within the rest threshold", FoldStyle::Case::duo, 0.49, true},
        {"at the rest threshold", FoldStyle::Case::duo, 0.5, false},
        {"long after", FoldStyle::Case::duo, 3, false},
        {"before the last step", FoldStyle::Case::duo, -0.01, false},
        {"not a time", FoldStyle::Case::duo, nan, false},
        {"infinite", FoldStyle::Case::curtainsV3, inf, false},
        {"curtains, long after", FoldStyle::Case::curtainsV3, 3, true},
    };
    for (const auto& c : cases) {
        // The single step from 140 to 132 leaves no pace, so the rest threshold is just the hold
        // duration of 0.5 s.
        FoldState state = stateFor(c.style, MotionSettings(135, 1, 0.5, false));
        state.sample(140, 0);
        state.sample(132, 0.25);  // gesture at 135, last step at 0.25
        ASSERT_TRUE(state.isClosing);
        state.beginPlayback(0.25 + c.after);
        EXPECT_EQ(state.playbackReady(), c.ready) << c.what;
        if (c.ready) {
            EXPECT_NEAR(state.progress, 0.0505330f, tolerance) << c.what;
        } else {
            EXPECT_EQ(state.progress, 0) << c.what;
        }
    }
    // Without a gesture, or a second time, nothing happens.
    FoldState idle = stateFor(FoldStyle::Case::duo);
    idle.sample(120, 0);
    idle.beginPlayback(0.1);
    EXPECT_FALSE(idle.playbackReady());

    FoldState twice = stateFor(FoldStyle::Case::duo);
    twice.sample(140, 0);
    twice.sample(132, 0.25);
    twice.beginPlayback(0.25);
    const LidMotion shown = twice.presentation;
    // A second call that was acted on would move the start of the motion to 0.3, which the
    // comparison of the whole motion would catch.
    twice.beginPlayback(0.3);
    EXPECT_EQ(twice.presentation, shown);
}

// Expected state after sample k. Points must be listed in ascending k, since runTrace only
// compares against the next one.
struct TracePoint {
    int k;
    float progress;
    bool closing;
};

// Feeds samples k = 0 ... last of `angle(k)` at k/30 s, calling `after(k)` after each, and checks
// the points.
template <typename Angle, typename After>
void runTrace(FoldState& state, int last, Angle angle, After after, const std::vector<TracePoint>& points) {
    auto point = points.begin();
    for (int k = 0; k <= last; ++k) {
        state.sample(angle(k), at(k));
        // Runs before the check, so a beginPlayback made here already shows in the point for the
        // same k.
        after(k);
        if (point != points.end() && point->k == k) {
            EXPECT_NEAR(state.progress, point->progress, tolerance) << "sample " << k;
            EXPECT_EQ(state.isClosing, point->closing) << "sample " << k;
            ++point;
        }
    }
    // Fails if a point was skipped, for example because it is out of order or lies beyond the last
    // sample; its values would otherwise go unchecked.
    EXPECT_EQ(point, points.end());
}

TEST(FoldStateTrace, CloseAt45DegreesPerSecondThenRest) {
    FoldState state = stateFor(FoldStyle::Case::duo);
    // Down from 140 to 20 (sample 80), then resting; the overlay shows its first frame at 0.31 s.
    const auto angle = [](int k) { return k <= 80 ? closing45(k) : 20.0; };
    // Sample 9 is at 0.3 s, so the overlay starts between two samples and uses the latest angle,
    // 126.5.
    const auto after = [&](int k) {
        if (k == 9) state.beginPlayback(0.31);
    };
    // The last step down is sample 80. Sample 105 is 25/30 s later and sample 106 is 26/30 s
    // later, which passes the 0.85 s hold. The return then ends at 3.533 + 0.559 = 4.092 s,
    // between samples 122 (4.067) and 123 (4.1), where the state empties itself.
    runTrace(state, 130, angle, after,
             {
                 {5, 0, false},
                 {6, 0, true},             // 131: gesture from 135
                 {8, 0, true},             // waiting for the overlay
                 {9, 0.1396190f, true},    // shown at travel 8.5/123
                 {10, 0.1631184f, true},   // 125
                 {40, 0.7119499f, true},   // 80
                 {80, 0.9967812f, true},   // 20
                 {105, 0.9967812f, true},  // resting 0.83 s
                 {106, 0.9967812f, false}, // resting 0.87 s: released
                 {107, 0.9865791f, false}, // eased playback over 0.5592 s
                 {115, 0.4439817f, false},
                 {122, 0.0062134f, false},
                 {123, 0, false},
             });
    EXPECT_EQ(state.presentation, LidMotion{});
    EXPECT_FALSE(state.playbackReady());
}

TEST(FoldStateTrace, Slam) {
    FoldState state = stateFor(FoldStyle::Case::duo);
    // Gives 130, 90, 50, 10 and then rest. The stream begins below the start angle, so the gesture
    // is measured from 130.
    const auto angle = [](int k) { return k <= 3 ? 130.0 - 40 * k : 10.0; };
    const auto after = [&](int k) {
        if (k == 3) {
            state.beginPlayback(0.15);
            EXPECT_EQ(state.presentation, (LidMotion{0, 1, 0.15, 0, false}));
        }
    };
    // Full progress makes the return 0.32 + 0.24 = 0.56 s long: from sample 29 it ends at 1.527 s,
    // so sample 45 (1.5) still shows a trace and sample 46 (1.533) shows none.
    runTrace(state, 50, angle, after,
             {
                 {1, 0, true},       // 40 degrees at once: gesture from 130
                 {3, 1, true},       // past 12 degrees: full travel
                 {28, 1, true},
                 {29, 1, false},     // resting 0.87 s
                 {35, 0.7084548f, false},
                 {45, 0.0065868f, false},
                 {46, 0, false},
             });
}

TEST(FoldStateTrace, PausePastTheHoldTimeThenCloseAgain) {
    FoldState state = stateFor(FoldStyle::Case::duo);
    // Down to 95 (sample 30), rest until sample 59, then down again at 45 degrees per second.
    const auto angle = [](int k) { return k <= 30 ? closing45(k) : k < 60 ? 95.0 : 95 - 1.5 * (k - 59); };
    const auto after = [&](int k) {
        if (k == 6) state.beginPlayback(at(6));
        if (k == 56) {
            EXPECT_EQ(state.presentation.duration, 0.32 + 0.24 * state.progress);
            EXPECT_EQ(state.presentation.start, at(56));
        }
        // The new gesture starts while the return is still playing. Its start angle is the current
        // 92 rather than the candidate 95, so its own travel is 0 on this sample and the level
        // carries on from 0.3911269 without a jump. Playback is already running, so beginPlayback
        // is not needed again.
        if (k == 61) {
            // Resumed from the level the playback had reached, at the current angle.
            EXPECT_EQ(state.gestureStartAngle, 92);
            EXPECT_NEAR(state.gestureStartProgress(), 0.3911269f, tolerance);
            EXPECT_TRUE(state.playbackReady());
        }
    };
    // After resuming, only the remaining part of the level is spread over the remaining travel of
    // 92 - 12 = 80 degrees. At sample 62 the phase for 1.5/80 is about 0.039, giving 0.3911 +
    // 0.6089 × 0.039 = 0.4149.
    runTrace(state, 80, angle, after,
             {
                 {6, 0.0670725f, true},
                 {30, 0.5622126f, true},
                 {55, 0.5622126f, true},
                 {56, 0.5622126f, false},
                 {57, 0.5535999f, false},
                 {59, 0.4926601f, false},
                 {60, 0.4456407f, false},
                 {61, 0.3911269f, true},   // 92: 3 degrees below the resting angle
                 {62, 0.4148542f, true},   // h + (1 - h) × phase of travel 1.5/80
                 {80, 0.7585468f, true},   // 63.5
             });
}

TEST(FoldStateTrace, ReopenMidClose) {
    FoldState state = stateFor(FoldStyle::Case::duo);
    // Turns at sample 20 and reaches 113 at sample 22, the 3 degrees that release. The return then
    // runs on time alone, so the further opening of the lid does not speed it up.
    const auto angle = [](int k) { return k <= 20 ? closing45(k) : 110 + 1.5 * (k - 20); };
    const auto after = [&](int k) {
        if (k == 6) state.beginPlayback(at(6));
    };
    runTrace(state, 40, angle, after,
             {
                 {20, 0.3794539f, true},   // 110
                 {21, 0.3794539f, true},   // up 1.5: still closing
                 {22, 0.3794539f, false},  // up 3: released
                 {23, 0.3723733f, false},
                 {30, 0.1075772f, false},
                 {34, 0.0008106f, false},
                 {35, 0, false},
                 {40, 0, false},
             });
    EXPECT_FALSE(state.candidateAngle());  // the lid is back above the start angle
}

TEST(FoldStateTrace, SensorDropouts) {
    FoldState state = stateFor(FoldStyle::Case::duo);
    const auto angle = [](int k) -> std::optional<double> {
        if (k == 15) return std::nullopt;  // a failed read
        return closing45(k);
    };
    const auto after = [&](int k) {
        // The second call is needed because the dropout at sample 15 also ended playback; the new
        // gesture would otherwise stay at progress 0.
        if (k == 6 || k == 18) state.beginPlayback(at(k));
    };
    // Sample 16 reads 116 and opens the new stream, 114.5 follows, and 113 at sample 18 completes
    // 3 degrees. The travel is measured over 116 - 12 = 104 degrees, so the level restarts low
    // although the lid is further down than before.
    const std::vector<TracePoint> points{
        {14, 0.2537142f, true},   // 119
        {15, 0, false},            // the state is emptied
        {16, 0, false},            // a new stream
        {17, 0, false},
        {18, 0.0596168f, true},    // gesture from 116, travel 3/104
    };
    runTrace(state, 18, angle, after, points);
    EXPECT_EQ(state.gestureStartAngle, 116);

    // A repeated time stamp restarts the stream too.
    state.sample(111.5, at(18));
    EXPECT_FALSE(state.isClosing);
    EXPECT_EQ(state.progress, 0);
}

TEST(FoldStateCurtain, FollowsTheHingeBothWays) {
    FoldState state = stateFor(FoldStyle::Case::curtainsV3);
    // Down to 110 (sample 20), then up 1.5 degrees per sample past the gesture start.
    const auto angle = [](int k) { return k <= 20 ? closing45(k) : 110 + 1.5 * (k - 20); };
    const auto after = [&](int k) {
        if (k == 6) state.beginPlayback(at(6));
        if (k == 21) {
            EXPECT_EQ(state.lastTravelAngle(), 110);  // a reversal under 3 degrees is ignored
        }
        // Reaching 113 would release another style. Here isClosing stays true, the gesture keeps
        // its start of 135, and progress falls back along the same curve: travel 22/123 gives
        // 0.3388894. Passing 135 is what finally ends it.
        if (k == 22) {
            EXPECT_TRUE(state.curtainOpening());
            EXPECT_TRUE(state.presentation.followsHingeOnReturn);
            EXPECT_NEAR(state.presentation.from, 0.3794539f, tolerance);
            EXPECT_EQ(state.presentation.duration, 0);
        }
        if (k == 36) {
            EXPECT_EQ(state.gestureStartAngle, 135);
        }
    };
    runTrace(state, 38, angle, after,
             {
                 {6, 0.0670725f, true},
                 {20, 0.3794539f, true},
                 {21, 0.3794539f, true},
                 {22, 0.3388894f, true},  // up 3: the curtain opens
                 {23, 0.3181021f, true},
                 {36, 0.0169968f, true},  // 134
                 {37, 0, false},          // 135.5: above the gesture start, emptied at once
                 {38, 0, false},
             });
    EXPECT_EQ(state.presentation, LidMotion{});
    EXPECT_FALSE(state.gestureStartAngle);
}

TEST(FoldStateCurtain, RestingNeverReleasesAndAPauseRestartsThePace) {
    FoldState state = stateFor(FoldStyle::Case::curtainsV3);
    for (int k = 0; k <= 20; ++k) {
        state.sample(closing45(k), at(k));
        if (k == 6) state.beginPlayback(at(6));
    }
    const float level = state.progress;
    // Far beyond the hold duration, yet there is no release and the level does not drift. The pace
    // also survives the rest itself; it is the next step down that discards it.
    for (int k = 21; k <= 80; ++k) state.sample(110, at(k));  // two seconds at rest
    EXPECT_TRUE(state.isClosing);
    EXPECT_EQ(state.progress, level);
    EXPECT_TRUE(state.secondsPerDegree());

    state.sample(108.5, at(81));
    EXPECT_FALSE(state.secondsPerDegree());  // the pause cleared the estimate
    EXPECT_GT(state.progress, level);
    state.sample(107, at(82));
    ASSERT_TRUE(state.secondsPerDegree());
    // The step after the pause only marked its time. This one moves 1.5 degrees in 1/30 s, which
    // is 1/45 s per degree, with no trace of the two seconds at rest.
    EXPECT_NEAR(*state.secondsPerDegree(), 1.0 / 45, 1e-9);

    // A short pause (under 0.4 s) keeps it.
    state.sample(107, at(90));
    // The previous step was sample 82, so this one follows 11/30 s, about 0.367 s, later. Sample
    // 90 in between is a rest and does not count as a step.
    state.sample(105.5, at(93));
    EXPECT_TRUE(state.secondsPerDegree());

    // Reopening by 3 degrees reverses instead of releasing.
    state.sample(109, at(94));
    EXPECT_TRUE(state.isClosing);
    EXPECT_TRUE(state.curtainOpening());
}

TEST(FoldStateCurtain, EarlyPeakReplaysTheRecordedPhase) {
    FoldState state = stateFor(FoldStyle::Case::curtainsV3, MotionSettings(135, 1, 0.85, true));
    state.sample(140, 0);
    state.sample(132, at(1));
    state.beginPlayback(at(1));
    // Down 1.5 degrees per sample: 132, 130.5, 129, 127.5, 126, 124.5.
    std::vector<float> phases{state.progress};
    for (int i = 1; i <= 5; ++i) {
        state.sample(132 - 1.5 * i, at(1 + i));
        phases.push_back(state.progress);
    }
    // Up to 128.25, half-way between the points recorded at 129 and 127.5.
    state.sample(128.25, at(7));
    EXPECT_TRUE(state.curtainOpening());
    EXPECT_NEAR(state.progress, (phases[2] + phases[3]) / 2, tolerance);
    // Up to 130.5 again: the phase recorded there.
    state.sample(130.5, at(8));
    EXPECT_NEAR(state.progress, phases[1], tolerance);
    // Down again to 124.5: the phase recorded there, then beyond it the curve goes on.
    state.sample(124.5, at(9));
    EXPECT_NEAR(state.progress, phases[5], tolerance);
    state.sample(123, at(10));
    EXPECT_GT(state.progress, phases[5]);
}

TEST(FoldStateCurtain, ResumeOpening) {
    struct Case {
        const char* what;
        FoldStyle::Case style;
        double lid;
        bool resumed;
    };
    // Resuming needs the curtain style and a lid strictly below the saved gesture start of 120;
    // equality is refused because no travel would be left to open.
    const Case cases[] = {
        {"lid lower than the gesture start", FoldStyle::Case::curtainsV3, 60, true},
        {"lid above the gesture start", FoldStyle::Case::curtainsV3, 125, false},
        {"lid at the gesture start", FoldStyle::Case::curtainsV3, 120, false},
        {"another style", FoldStyle::Case::duo, 60, false},
    };
    for (const auto& c : cases) {
        FoldState saved = stateFor(c.style);
        saved.sample(120, 0);
        saved.sample(116, 1.0 / 32);  // gesture from 120
        ASSERT_EQ(saved.gestureStartAngle, 120);

        // Each case works on a copy of the saved state, whose last sample was near time 0. The
        // resume time of 100 is far past the stream gap, so the old stream must not be used to
        // judge it.
        FoldState state = saved;
        state.resumeOpening(c.lid, 100);
        if (c.resumed) {
            EXPECT_TRUE(state.isClosing) << c.what;
            EXPECT_TRUE(state.curtainOpening()) << c.what;
            EXPECT_TRUE(state.playbackReady()) << c.what;
            EXPECT_EQ(state.lastTravelAngle(), c.lid) << c.what;
            EXPECT_FALSE(state.secondsPerDegree()) << c.what;
            EXPECT_NEAR(state.progress, 0.8178552f, tolerance) << c.what;  // travel 60/108
            // From and to are equal and the duration is 0: the fold appears at the lid's present
            // position, without playing the close again. The level is the curve's value over 120 -
            // 12 = 108 degrees.
            EXPECT_EQ(state.presentation, (LidMotion{state.progress, state.progress, 100, 0, false})) << c.what;
            // The stream continues from the resumed sample: 2 degrees down is a reversal under 3.
            state.sample(c.lid - 2, 100.03);
            EXPECT_EQ(state.lastTravelAngle(), c.lid) << c.what;
        } else {
            EXPECT_FALSE(state.isClosing) << c.what;
            EXPECT_FALSE(state.gestureStartAngle) << c.what;
            EXPECT_EQ(state.progress, 0) << c.what;
            EXPECT_FALSE(state.playbackReady()) << c.what;
            // Reset to the given sample: the stream goes on from it.
            state.sample(c.lid - 0.5, 100.03);
            // A candidate can exist only if the refused call left a first sample behind. It is
            // capped at the start angle, as with any first step down.
            EXPECT_EQ(state.candidateAngle(), std::min(c.lid, 135.0)) << c.what;
        }
    }
}

}  // namespace
}  // namespace snoozle
