/*
 * Builds lid movements as lists of angle and time, feeds them through FoldState one sample at a
 * time, and compares the resulting state with tables of numbers. In the whole-gesture test each
 * sample goes to sample(), then beginPlayback(), and last to LidCloseCycle, which needs to know
 * whether that sample started a gesture. The state depends on what came before, so a trace has to
 * be fed from its first sample, in time order, even where a table checks only a few points. Other
 * tests copy a state in mid-gesture to try two continuations, or hold back beginPlayback() to
 * imitate a late frame. The last two tests need no trace: one steps the close-cycle detector by
 * hand, the other checks a single frame step of the displayed level.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lid/FoldState.h"
#include "lid/LidCloseCycle.h"

// Whole gesture traces fed at explicit times, checked against values worked out independently of
// this implementation (in double precision, rounding to float where the progress is a float).

namespace snoozle {
namespace {

// Stands for an unusable elapsed time in the frame-step table. Code in this namespace finds this
// constant before the nan function that <cmath> declares.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Levels in the tables are written to seven decimals and held as float, so an exact comparison
// would fail on rounding alone. The smallest steps that matter here are far larger: one frame of
// release moves the level by about 0.01.
constexpr float progressTolerance = 2e-6f;

// Samples built piece by piece: each piece goes on from the last sample.
class Trace {
public:
    // Adds one sample at an absolute time, so it can make a jump or a gap that the even spacing of
    // line() cannot. It is also the way to begin a trace, because line() and rest() need a sample
    // to go on from.
    Trace& at(double angle, double t) {
        samples.emplace_back(angle, t);
        return *this;
    }
    // n samples `step` degrees and `dt` seconds apart.
    Trace& line(int n, double step, double dt = 1.0 / 30) {
        // Copied rather than bound by reference, since emplace_back below may move the vector's
        // storage. An empty trace has no back(), so at() must come first.
        const auto [a0, t0] = samples.back();
        // Each sample is worked out from the base and not from the one before, so rounding does
        // not build up along a long line. From (140, 0), line(35, -2) ends at 140 - 70 = 70
        // degrees and 35/30 s.
        for (int k = 1; k <= n; ++k) samples.emplace_back(a0 + k * step, t0 + k * dt);
        return *this;
    }
    // Repeats the last angle at new times. A pause has to be fed this way when it lasts 0.5 s or
    // more, because a gap that long between two samples restarts the stream instead of counting as
    // rest.
    Trace& rest(int n, double dt = 1.0 / 30) { return line(n, 0, dt); }

    std::vector<std::pair<double, double>> samples;  // (angle, time)
};

// Down 2 degrees per sample to 70, back up 2 (ignored) and down again, up 3 and on to 93, down 2
// (ignored), down 1 more (3 from 93), on to 80, then up past the gesture start of 135.
Trace curtainTrace() {
    // Samples are 1/30 s apart, so index / 30 is the time. The turning points that the tables rely
    // on are index 35 (70 degrees), 36 (72), 38 (73), 48 (93), 50 (90), 55 (80) and 83 (136, the
    // first above 135). Adding or removing a sample shifts the rows of both curtain cases.
    return Trace()
        .at(140, 0)
        .line(35, -2)
        .line(1, 2)
        .at(70, 37.0 / 30)
        .at(73, 38.0 / 30)
        .line(10, 2)
        .line(1, -2)
        .line(1, -1)
        .line(5, -2)
        .line(30, 2)
        .rest(2);
}

// What must hold right after one sample and its beginPlayback(). Rows are picked where something
// changes, often with the sample just before, so that a threshold crossed one sample early or late
// shows up.
struct Expected {
    // Position in the trace, counted from 0. Rows must be in rising order, because the loop walks
    // them once alongside the samples.
    int index;
    bool closing;
    // Without early peak, the closing levels that start from zero fit 1 - (1 - travel)^(2.1 ×
    // sensitivity), where travel is the degrees below the gesture start divided by the start less
    // 12. At 90 degrees from 135, travel is 45/123 and the level 1 - (78/123)^2.1 = 0.61576. A
    // gesture that starts at a level above zero covers the rest of the way to 1 along the same
    // curve.
    float progress;
    // The motion being played, not the level reached so far. During a release it stays the same
    // from row to row while progress falls, and once playback is over it is all zeros. While
    // closing, a new step starts from the level shown at that moment: 0.1 of the way from
    // 0.1631184 to 0.1785954 gives the 0.1646661 seen in the case with the 0.3 s pause.
    LidMotion presentation;
    // Empty when no gesture is running. It is 135 when the lid comes down from above that, and
    // otherwise the angle the gesture began at, such as 134 for a trace that starts there.
    std::optional<double> gestureStartAngle;
    // Zero except where a new gesture cuts into a playback. It then keeps the level shown at that
    // moment, 0.5829001 in the interrupted case, for as long as the gesture lasts.
    float gestureStartProgress;
};

// One gesture with its settings and the rows to check. The style decides how it ends: the mercury
// cases are released by a rest or by 3 degrees up, while the curtains follow the lid back and are
// emptied above the gesture start.
struct TraceCase {
    const char* what;
    // The arguments are the start angle, the sensitivity, the hold time in seconds and the early
    // peak. The defaults give the same levels as 135, 1 and no early peak.
    MotionSettings settings;
    FoldStyle::Case style;
    Trace trace;
    std::vector<int> cycleStarts;  // samples at which the close-cycle detector opens a cycle
    std::vector<Expected> expected;
};

// The controller's order: sample, beginPlayback at every recomputation, then the close-cycle
// detector with the gesture start when this sample started a gesture.
// Each checked row: sample index, isClosing, progress, presentation (from, to, start, duration,
// followsHingeOnReturn), gesture start angle and progress.
TEST(FoldStateTraceTest, GestureTraces) {
    // The cycle starts are fewer than the gestures in two cases. In the interrupted playback a
    // second gesture begins at sample 35, but the lid has risen only from 80 to 84, short of the
    // 12 degrees that end a cycle, so sample 4 stays the only start. After the 0.5 s gap the
    // gesture at sample 25 likewise falls into the cycle opened at sample 8.
    const TraceCase cases[] = {
        {"20 degrees per second from 140 to 40, then resting past the hold time", MotionSettings(), FoldStyle::Case::mercury,
         Trace().at(140, 0).line(150, -2.0 / 3).rest(60),
         {12},
         {
             {11, false, 0.0000000f, {0.0000000f, 0.0000000f, 0.0, 0.000000000, false}, std::nullopt, 0.0000000f},
             {12, true, 0.0505330f, {0.0000000f, 0.0505330f, 0.4, 0.000000000, false}, 135.0, 0.0000000f},  // 132: gesture from 135, travel 3/123
             {13, true, 0.0615763f, {0.0505330f, 0.0615763f, 0.43333333333333335, 0.000000000, false}, 135.0, 0.0000000f},
             {75, true, 0.6157641f, {0.6088352f, 0.6157641f, 2.5, 0.000000000, false}, 135.0, 0.0000000f},
             {150, true, 0.9553078f, {0.9530440f, 0.9553078f, 5.0, 0.000000000, false}, 135.0, 0.0000000f},
             {175, true, 0.9553078f, {0.9530440f, 0.9553078f, 5.0, 0.000000000, false}, 135.0, 0.0000000f},
             {176, false, 0.9553078f, {0.9553078f, 0.0000000f, 5.866666666666667, 0.549273882, false}, std::nullopt, 0.0000000f},  // rested 0.8667 s since 5.0 s: released, eased over 0.32 + 0.24 × level
             {177, false, 0.9451802f, {0.9553078f, 0.0000000f, 5.866666666666667, 0.549273882, false}, std::nullopt, 0.0000000f},
             {185, false, 0.4116741f, {0.9553078f, 0.0000000f, 5.866666666666667, 0.549273882, false}, std::nullopt, 0.0000000f},
             {192, false, 0.0023670f, {0.9553078f, 0.0000000f, 5.866666666666667, 0.549273882, false}, std::nullopt, 0.0000000f},
             {193, false, 0.0000000f, {0.0000000f, 0.0000000f, 0.0, 0.000000000, false}, std::nullopt, 0.0000000f},  // playback over: presentation emptied
         }},
        {"early peak, sensitivity 1.3, sweep 3.6 s, 60 degrees per second", MotionSettings(135, 1.3, 0.85, true), FoldStyle::Case::mercury,
         Trace().at(140, 0).line(60, -2).rest(50),
         {4},
         {
             {3, false, 0.0000000f, {0.0000000f, 0.0000000f, 0.0, 0.000000000, false}, std::nullopt, 0.0000000f},
             {4, true, 0.0528243f, {0.0000000f, 0.0528243f, 0.13333333333333333, 0.021869267, false}, 135.0, 0.0000000f},
             {5, true, 0.0917932f, {0.0528243f, 0.0917932f, 0.16666666666666666, 0.016133115, false}, 135.0, 0.0000000f},
             {10, true, 0.3048972f, {0.2618102f, 0.3048972f, 0.3333333333333333, 0.017838041, false}, 135.0, 0.0000000f},
             {20, true, 0.6611611f, {0.6336003f, 0.6611611f, 0.6666666666666666, 0.011410148, false}, 135.0, 0.0000000f},
             {40, true, 0.9212279f, {0.9161901f, 0.9212279f, 1.3333333333333333, 0.002085614, false}, 135.0, 0.0000000f},
             {60, true, 0.9882922f, {0.9853643f, 0.9882922f, 2.0, 0.001212171, false}, 135.0, 0.0000000f},
             {85, true, 0.9882922f, {0.9853643f, 0.9882922f, 2.0, 0.001212171, false}, 135.0, 0.0000000f},
             {86, false, 0.9882922f, {0.9882922f, 0.0000000f, 2.8666666666666667, 0.557190132, false}, std::nullopt, 0.0000000f},
             {95, false, 0.4373090f, {0.9882922f, 0.0000000f, 2.8666666666666667, 0.557190132, false}, std::nullopt, 0.0000000f},
             {102, false, 0.0052802f, {0.9882922f, 0.0000000f, 2.8666666666666667, 0.557190132, false}, std::nullopt, 0.0000000f},
             {103, false, 0.0000000f, {0.0000000f, 0.0000000f, 0.0, 0.000000000, false}, std::nullopt, 0.0000000f},
         }},
        {"a pause of 0.3 s mid-way: the first step after it takes the slow pace as its duration", MotionSettings(), FoldStyle::Case::mercury,
         Trace().at(140, 0).line(15, -1).rest(9).line(60, -1),
         {8},
         {
             {8, true, 0.0505330f, {0.0000000f, 0.0505330f, 0.26666666666666666, 0.000000000, false}, 135.0, 0.0000000f},
             {15, true, 0.1631184f, {0.1474901f, 0.1631184f, 0.5, 0.000000000, false}, 135.0, 0.0000000f},
             {24, true, 0.1631184f, {0.1474901f, 0.1631184f, 0.5, 0.000000000, false}, 135.0, 0.0000000f},
             {25, true, 0.1785954f, {0.1631184f, 0.1785954f, 0.8333333333333334, 0.333333333, false}, 135.0, 0.0000000f},  // first step after the pause: pace 1/3 s per degree, motion lasts 1/3 s
             {26, true, 0.1939212f, {0.1646661f, 0.1939212f, 0.8666666666666667, 0.000000000, false}, 135.0, 0.0000000f},  // from the level shown now; the brisk pace is back
             {27, true, 0.2090958f, {0.1939212f, 0.2090958f, 0.9, 0.000000000, false}, 135.0, 0.0000000f},
             {84, true, 0.8293216f, {0.8224887f, 0.8293216f, 2.8, 0.000000000, false}, 135.0, 0.0000000f},
         }},
        {"reopening by exactly 3 degrees releases at once", MotionSettings(), FoldStyle::Case::mercury,
         Trace().at(140, 0).line(40, -1).at(103, 41.0 / 30).rest(20),
         {8},
         {
             {40, true, 0.5049912f, {0.4931047f, 0.5049912f, 1.3333333333333333, 0.000000000, false}, 135.0, 0.0000000f},
             {41, false, 0.5049912f, {0.5049912f, 0.0000000f, 1.3666666666666667, 0.441197896, false}, std::nullopt, 0.0000000f},  // 103: up exactly 3 from 100, released at once
             {42, false, 0.4967792f, {0.5049912f, 0.0000000f, 1.3666666666666667, 0.441197896, false}, std::nullopt, 0.0000000f},
             {50, false, 0.1220600f, {0.5049912f, 0.0000000f, 1.3666666666666667, 0.441197896, false}, std::nullopt, 0.0000000f},
             {58, false, 0.0000000f, {0.0000000f, 0.0000000f, 0.0, 0.000000000, false}, std::nullopt, 0.0000000f},
             {59, false, 0.0000000f, {0.0000000f, 0.0000000f, 0.0, 0.000000000, false}, std::nullopt, 0.0000000f},
             {60, false, 0.0000000f, {0.0000000f, 0.0000000f, 0.0, 0.000000000, false}, std::nullopt, 0.0000000f},
         }},
        {"reopening by 2.9 degrees waits for the rest threshold", MotionSettings(), FoldStyle::Case::mercury,
         Trace().at(140, 0).line(40, -1).at(102.9, 41.0 / 30).rest(30),
         {8},
         {
             {40, true, 0.5049912f, {0.4931047f, 0.5049912f, 1.3333333333333333, 0.000000000, false}, 135.0, 0.0000000f},
             {41, true, 0.5049912f, {0.4931047f, 0.5049912f, 1.3333333333333333, 0.000000000, false}, 135.0, 0.0000000f},  // 102.9: up 2.9, still closing
             {65, true, 0.5049912f, {0.4931047f, 0.5049912f, 1.3333333333333333, 0.000000000, false}, 135.0, 0.0000000f},
             {66, false, 0.5049912f, {0.5049912f, 0.0000000f, 2.2, 0.441197896, false}, std::nullopt, 0.0000000f},  // released by rest 0.8667 s after the last step
             {67, false, 0.4967792f, {0.5049912f, 0.0000000f, 2.2, 0.441197896, false}, std::nullopt, 0.0000000f},
         }},
        {"a gap of exactly 0.5 s restarts the stream", MotionSettings(), FoldStyle::Case::mercury,
         Trace().at(140, 0).line(20, -1).at(118, 1.0).at(116, 1.5).line(3, -1),
         {8},
         {
             {20, true, 0.2389921f, {0.2241194f, 0.2389921f, 0.6666666666666666, 0.000000000, false}, 135.0, 0.0000000f},
             {21, true, 0.2682856f, {0.2389921f, 0.2682856f, 1.0, 0.166666667, false}, 135.0, 0.0000000f},
             {22, false, 0.0000000f, {0.0000000f, 0.0000000f, 0.0, 0.000000000, false}, std::nullopt, 0.0000000f},  // 1.5 s after 1.0 s: the stream restarts
             {23, false, 0.0000000f, {0.0000000f, 0.0000000f, 0.0, 0.000000000, false}, std::nullopt, 0.0000000f},
             {24, false, 0.0000000f, {0.0000000f, 0.0000000f, 0.0, 0.000000000, false}, std::nullopt, 0.0000000f},
             {25, true, 0.0596168f, {0.0000000f, 0.0596168f, 1.6, 0.000000000, false}, 116.0, 0.0000000f},
         }},
        {"a gap of 0.4999 s is accepted", MotionSettings(), FoldStyle::Case::mercury,
         Trace().at(140, 0).line(20, -1).at(118, 1.0).at(116, 1.4999).line(3, -1),
         {8},
         {
             {20, true, 0.2389921f, {0.2241194f, 0.2389921f, 0.6666666666666666, 0.000000000, false}, 135.0, 0.0000000f},
             {21, true, 0.2682856f, {0.2389921f, 0.2682856f, 1.0, 0.166666667, false}, 135.0, 0.0000000f},
             {22, true, 0.2969774f, {0.2682856f, 0.2969774f, 1.4999, 0.208308333, false}, 135.0, 0.0000000f},  // 1.4999 s: accepted, one step of 2 degrees in 0.4999 s
             {23, true, 0.3110980f, {0.2728769f, 0.3110980f, 1.5332333333333334, 0.000000000, false}, 135.0, 0.0000000f},
             {25, true, 0.3388894f, {0.3250686f, 0.3388894f, 1.5999, 0.000000000, false}, 135.0, 0.0000000f},
         }},
        {"a playback interrupted by a new gesture resumes from its current level", MotionSettings(), FoldStyle::Case::mercury,
         Trace().at(140, 0).line(30, -2).at(83, 31.0 / 30).line(1, 1).line(3, -1).line(20, -2),
         {4},
         {
             {30, true, 0.7119499f, {0.6938705f, 0.7119499f, 1.0, 0.000000000, false}, 135.0, 0.0000000f},
             {31, false, 0.7119499f, {0.7119499f, 0.0000000f, 1.0333333333333334, 0.490867987, false}, std::nullopt, 0.0000000f},  // 83: up 3, released
             {32, false, 0.7025467f, {0.7119499f, 0.0000000f, 1.0333333333333334, 0.490867987, false}, std::nullopt, 0.0000000f},
             {33, false, 0.6761204f, {0.7119499f, 0.0000000f, 1.0333333333333334, 0.490867987, false}, std::nullopt, 0.0000000f},
             {34, false, 0.6353464f, {0.7119499f, 0.0000000f, 1.0333333333333334, 0.490867987, false}, std::nullopt, 0.0000000f},
             {35, true, 0.5829001f, {0.5829001f, 0.5829001f, 1.166666666666667, 0.000000000, false}, 81.0, 0.5829001f},  // 81: new gesture from the current angle and level
             {36, true, 0.6078845f, {0.5829001f, 0.6078845f, 1.2000000000000004, 0.000000000, false}, 81.0, 0.5829001f},
             {55, true, 0.9324395f, {0.9222829f, 0.9324395f, 1.8333333333333335, 0.000000000, false}, 81.0, 0.5829001f},
         }},
        {"curtains: down, 2 degrees back (ignored), 3 up, 2 down (ignored), 3 down, then above the start", MotionSettings(), FoldStyle::Case::curtainsV3,
         curtainTrace(),
         {4},
         {
             {4, true, 0.0505330f, {0.0000000f, 0.0505330f, 0.13333333333333333, 0.000000000, true}, 135.0, 0.0000000f},
             {35, true, 0.7937481f, {0.7785290f, 0.7937481f, 1.1666666666666667, 0.000000000, true}, 135.0, 0.0000000f},
             {36, true, 0.7937481f, {0.7785290f, 0.7937481f, 1.1666666666666667, 0.000000000, true}, 135.0, 0.0000000f},  // 72: a 2-degree reversal is ignored
             {37, true, 0.7937481f, {0.7785290f, 0.7937481f, 1.1666666666666667, 0.000000000, true}, 135.0, 0.0000000f},
             {38, true, 0.7707064f, {0.7937481f, 0.7707064f, 1.2666666666666666, 0.000000000, true}, 135.0, 0.0000000f},  // 73: up 3 from 70, the curtain opens (linear)
             {39, true, 0.7546340f, {0.7707064f, 0.7546340f, 1.3, 0.000000000, true}, 135.0, 0.0000000f},
             {48, true, 0.5840724f, {0.6053463f, 0.5840724f, 1.5999999999999999, 0.000000000, true}, 135.0, 0.0000000f},
             {49, true, 0.5840724f, {0.6053463f, 0.5840724f, 1.5999999999999999, 0.000000000, true}, 135.0, 0.0000000f},  // 91: a 2-degree reversal is ignored
             {50, true, 0.6157641f, {0.5840724f, 0.6157641f, 1.6666666666666667, 0.000000000, true}, 135.0, 0.0000000f},  // 90: down 3 from 93, closing again
             {55, true, 0.7119499f, {0.6938705f, 0.7119499f, 1.8333333333333335, 0.000000000, true}, 135.0, 0.0000000f},
             {70, true, 0.3794539f, {0.4057505f, 0.3794539f, 2.3333333333333335, 0.000000000, true}, 135.0, 0.0000000f},
             {82, true, 0.0169968f, {0.0505330f, 0.0169968f, 2.7333333333333334, 0.000000000, true}, 135.0, 0.0000000f},
             {83, false, 0.0000000f, {0.0000000f, 0.0000000f, 0.0, 0.000000000, false}, std::nullopt, 0.0000000f},  // 136: above the gesture start, emptied at once
             {84, false, 0.0000000f, {0.0000000f, 0.0000000f, 0.0, 0.000000000, false}, std::nullopt, 0.0000000f},
             {87, false, 0.0000000f, {0.0000000f, 0.0000000f, 0.0, 0.000000000, false}, std::nullopt, 0.0000000f},
         }},
        {"curtains with early peak: the recorded phase is replayed on the way up", MotionSettings(135, 1, 0.85, true), FoldStyle::Case::curtainsV3,
         curtainTrace(),
         {4},
         {
             {4, true, 0.0454240f, {0.0000000f, 0.0454240f, 0.13333333333333333, 0.018805534, true}, 135.0, 0.0000000f},
             {15, true, 0.4544171f, {0.4189954f, 0.4544171f, 0.5, 0.014664615, true}, 135.0, 0.0000000f},
             {35, true, 0.8738107f, {0.8640298f, 0.8738107f, 1.1666666666666667, 0.004049313, true}, 135.0, 0.0000000f},
             {36, true, 0.8738107f, {0.8640298f, 0.8738107f, 1.1666666666666667, 0.004049313, true}, 135.0, 0.0000000f},
             {38, true, 0.8587216f, {0.8738107f, 0.8587216f, 1.2666666666666666, 0.000000000, true}, 135.0, 0.0000000f},
             {39, true, 0.8476557f, {0.8587216f, 0.8476557f, 1.3, 0.000000000, true}, 135.0, 0.0000000f},
             {48, true, 0.6985289f, {0.7202267f, 0.6985289f, 1.5999999999999999, 0.000000000, true}, 135.0, 0.0000000f},
             {49, true, 0.6985289f, {0.7202267f, 0.6985289f, 1.5999999999999999, 0.000000000, true}, 135.0, 0.0000000f},
             {50, true, 0.7307175f, {0.6985289f, 0.7307175f, 1.6666666666666667, 0.013326100, true}, 135.0, 0.0000000f},
             {55, true, 0.8159107f, {0.8013090f, 0.8159107f, 1.8333333333333335, 0.006045076, true}, 135.0, 0.0000000f},
             {70, true, 0.4544171f, {0.4885922f, 0.4544171f, 2.3333333333333335, 0.000000000, true}, 135.0, 0.0000000f},  // 110 on the way up: the phase recorded at 110 on the way down
             {82, true, 0.0151413f, {0.0454240f, 0.0151413f, 2.7333333333333334, 0.000000000, true}, 135.0, 0.0000000f},
             {83, false, 0.0000000f, {0.0000000f, 0.0000000f, 0.0, 0.000000000, false}, std::nullopt, 0.0000000f},  // 136: above the gesture start, emptied at once
         }},
        {"sensitivity 0.6, hold 0.25 s", MotionSettings(135, 0.6, 0.25, false), FoldStyle::Case::mercury,
         Trace().at(140, 0).line(40, -2).rest(10),
         {4},
         {
             {4, true, 0.0306337f, {0.0000000f, 0.0306337f, 0.13333333333333333, 0.000000000, false}, 135.0, 0.0000000f},
             {20, true, 0.3442056f, {0.3253708f, 0.3442056f, 0.6666666666666666, 0.000000000, false}, 135.0, 0.0000000f},
             {40, true, 0.6944491f, {0.6783217f, 0.6944491f, 1.3333333333333333, 0.000000000, false}, 135.0, 0.0000000f},
             {47, true, 0.6944491f, {0.6783217f, 0.6944491f, 1.3333333333333333, 0.000000000, false}, 135.0, 0.0000000f},
             {48, false, 0.6944491f, {0.6944491f, 0.0000000f, 1.5999999999999999, 0.486667790, false}, std::nullopt, 0.0000000f},  // rested 0.2667 s: past the hold of 0.25 s
             {49, false, 0.6851218f, {0.6944491f, 0.0000000f, 1.5999999999999999, 0.486667790, false}, std::nullopt, 0.0000000f},
         }},
        {"sensitivity 1.5, hold 1.8 s", MotionSettings(135, 1.5, 1.8, false), FoldStyle::Case::mercury,
         Trace().at(140, 0).line(40, -2).rest(56),
         {4},
         {
             {4, true, 0.0748337f, {0.0000000f, 0.0748337f, 0.13333333333333333, 0.000000000, false}, 135.0, 0.0000000f},
             {20, true, 0.6517274f, {0.6261798f, 0.6517274f, 0.6666666666666666, 0.000000000, false}, 135.0, 0.0000000f},
             {40, true, 0.9483930f, {0.9413113f, 0.9483930f, 1.3333333333333333, 0.000000000, false}, 135.0, 0.0000000f},
             {93, true, 0.9483930f, {0.9413113f, 0.9483930f, 1.3333333333333333, 0.000000000, false}, 135.0, 0.0000000f},
             {94, false, 0.9483930f, {0.9483930f, 0.0000000f, 3.1333333333333333, 0.547614317, false}, std::nullopt, 0.0000000f},  // rested 1.8 s (1.8 s after 1.3333 s)
             {95, false, 0.9382789f, {0.9483930f, 0.0000000f, 3.1333333333333333, 0.547614317, false}, std::nullopt, 0.0000000f},
         }},
        {"early peak, sensitivity 0.6", MotionSettings(135, 0.6, 0.85, true), FoldStyle::Case::mercury,
         Trace().at(140, 0).line(40, -2),
         {4},
         {
             {4, true, 0.0340431f, {0.0000000f, 0.0340431f, 0.13333333333333333, 0.014093829, false}, 135.0, 0.0000000f},
             {10, true, 0.2071723f, {0.1759387f, 0.2071723f, 0.3333333333333333, 0.012930705, false}, 135.0, 0.0000000f},
             {20, true, 0.5114793f, {0.4835914f, 0.5114793f, 0.6666666666666666, 0.011545604, false}, 135.0, 0.0000000f},
             {40, true, 0.8779737f, {0.8676339f, 0.8779737f, 1.3333333333333333, 0.004280685, false}, 135.0, 0.0000000f},
         }},
        {"early peak, sensitivity 1.5", MotionSettings(135, 1.5, 0.85, true), FoldStyle::Case::mercury,
         Trace().at(140, 0).line(40, -2),
         {4},
         {
             {4, true, 0.0573898f, {0.0000000f, 0.0573898f, 0.13333333333333333, 0.023759372, false}, 135.0, 0.0000000f},
             {10, true, 0.3266019f, {0.2812305f, 0.3266019f, 0.3333333333333333, 0.018783742, false}, 135.0, 0.0000000f},
             {20, true, 0.6872762f, {0.6605445f, 0.6872762f, 0.6666666666666666, 0.011066931, false}, 135.0, 0.0000000f},
             {40, true, 0.9242914f, {0.9198635f, 0.9242914f, 1.3333333333333333, 0.001833182, false}, 135.0, 0.0000000f},
         }},
        {"hold 0.25 s at 0.2 s per degree: the hold time 1/30 + 0.24 s applies", MotionSettings(135, 1, 0.25, false), FoldStyle::Case::mercury,
         Trace().at(134, 0).line(3, -1, 0.2).rest(5, 0.05).at(131, 0.88),
         {3},
         {
             {3, true, 0.0509415f, {0.0000000f, 0.0509415f, 0.6000000000000001, 0.200000000, false}, 134.0, 0.0000000f},
             {4, true, 0.0509415f, {0.0000000f, 0.0509415f, 0.6000000000000001, 0.200000000, false}, 134.0, 0.0000000f},
             {8, true, 0.0509415f, {0.0000000f, 0.0509415f, 0.6000000000000001, 0.200000000, false}, 134.0, 0.0000000f},  // rested 0.25 s: not yet
             {9, false, 0.0509415f, {0.0509415f, 0.0000000f, 0.88, 0.332225965, false}, std::nullopt, 0.0000000f},  // rested 0.28 s: past the hold time of 0.2733 s
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // State and detector are made anew for each case, so a level or an open cycle left over
        // from one trace cannot reach the next.
        FoldState state(c.settings, FoldStyle(c.style));
        LidCloseCycle cycle;
        std::vector<int> cycleStarts;
        // Points to the next row still to be checked. It moves on only after a match, so a row
        // whose index has already gone by blocks the rows behind it, and the check after the loop
        // fails.
        auto expected = c.expected.begin();
        for (int i = 0; i < static_cast<int>(c.trace.samples.size()); ++i) {
            const auto [angle, t] = c.trace.samples[static_cast<std::size_t>(i)];
            // Has to be read before sample(), which may start the gesture. Comparing it with the
            // value afterwards is how the loop knows that this very sample began one.
            const bool wasClosing = state.isClosing;
            state.sample(angle, t);
            // Called after each sample, as playback and its start time depend on it. The level of
            // a release comes from the time given here: 0.3 s into the 0.5493 s release of the
            // first case, x = 0.5462 and the level is 0.9553 × (1 - 3x² + 2x³) = 0.4117.
            state.beginPlayback(t);
            const bool started = !wasClosing && state.isClosing;
            // The detector sees every angle, including those with no gesture start, because it has
            // to follow the lowest point and the rise from it. The start angle is passed only for
            // the sample that began the gesture; passing it on later samples would report the same
            // gesture again and again.
            if (cycle.observe(angle, started ? state.gestureStartAngle : std::nullopt)) cycleStarts.push_back(i);
            // Samples without a row are still fed above and only their checks are skipped. The end
            // test comes first, as the iterator must not be read past the last row.
            if (expected == c.expected.end() || expected->index != i) continue;
            SCOPED_TRACE("sample " + std::to_string(i));
            EXPECT_EQ(state.isClosing, expected->closing);
            EXPECT_NEAR(state.progress, expected->progress, progressTolerance);
            EXPECT_NEAR(state.presentation.from, expected->presentation.from, progressTolerance);
            EXPECT_NEAR(state.presentation.to, expected->presentation.to, progressTolerance);
            // Start times are doubles taken from the trace, where t0 + k × dt can differ from the
            // written value in the last digits. The duration is written to nine decimals, hence
            // its wider margin below.
            EXPECT_NEAR(state.presentation.start, expected->presentation.start, 1e-12);
            EXPECT_NEAR(state.presentation.duration, expected->presentation.duration, 2e-9);
            EXPECT_EQ(state.presentation.followsHingeOnReturn, expected->presentation.followsHingeOnReturn);
            // Compared exactly, with an empty value equal only to another empty one. This works
            // because the expected start angles are whole degrees.
            EXPECT_EQ(state.gestureStartAngle, expected->gestureStartAngle);
            EXPECT_NEAR(state.gestureStartProgress(), expected->gestureStartProgress, progressTolerance);
            ++expected;
        }
        // Without this, a row that was never reached would count as passed, since its checks would
        // simply not run.
        EXPECT_EQ(expected, c.expected.end()) << "a checked sample index is out of order or past the trace";
        // Compares the full list, so an extra cycle start fails the case just as a missing or late
        // one does.
        EXPECT_EQ(cycleStarts, c.cycleStarts);
    }
}

// A curtain gesture saved while closing at 80 (after sample 55 of the curtain trace), resumed on
// wake with the lid at `lid`, then one sample 3 degrees up and, separately, 3 degrees down.
TEST(FoldStateTraceTest, CurtainResumeOpening) {
    // One wake-up position with the levels expected at once and after each of the two moves. The
    // lid must be below 135 for the gesture to go on: 134.9 resumes with a tiny level, 135 does
    // not.
    struct Case {
        bool earlyPeak;
        double lid;
        bool resumed;
        float level;      // shown at once
        float up;         // after 3 degrees up
        bool upCloses;    // still closing after going up
        float down;       // after 3 degrees down (a reversal)
    };
    // The saved gesture went down to 70, which is why 60 lies beyond the recorded path and 90 on
    // it. The early peak levels at 90 and 93 degrees, 0.7307175 and 0.6985289, are those of
    // samples 50 and 48 in the whole-gesture table.
    const Case cases[] = {
        {false, 60, true, 0.8613864f, 0.8425667f, true, 0.8789554f},  // travel 75/123
        {false, 90, true, 0.6157641f, 0.5840724f, true, 0.6461429f},
        {false, 134.9, true, 0.0017066f, 0, false, 0.0521938f},       // up 3 is above the start: emptied
        {false, 135, false, 0, 0, false, 0},
        {false, 140, false, 0, 0, false, 0},
        {true, 60, true, 0.9086489f, 0.8981975f, true, 0.9173772f},   // beyond the recorded path
        {true, 90, true, 0.7307175f, 0.6985289f, true, 0.7594414f},   // on the recorded path
        {true, 134.9, true, 0.0015141f, 0, false, 0.0471102f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.earlyPeak ? "early peak, lid " : "lid ") + std::to_string(c.lid));
        FoldState saved(MotionSettings(135, 1, 0.85, c.earlyPeak), FoldStyle(FoldStyle::Case::curtainsV3));
        // The same samples as curtainTrace() up to index 55, without the final way up, so the
        // gesture is saved while still closing. A change to one of the two traces has to be made
        // in the other as well.
        Trace trace = Trace().at(140, 0).line(35, -2).line(1, 2).at(70, 37.0 / 30).at(73, 38.0 / 30);
        trace.line(10, 2).line(1, -2).line(1, -1).line(5, -2);
        for (const auto& [angle, t] : trace.samples) {
            saved.sample(angle, t);
            saved.beginPlayback(t);
        }
        // These two checks confirm the starting point. If either fails, the test stops, because
        // the numbers in the table mean nothing for another saved state.
        ASSERT_TRUE(saved.isClosing);
        ASSERT_EQ(saved.lastTravelAngle(), 80);

        FoldState state = saved;
        // The time lies far beyond the end of the trace at 55/30 s, as after a sleep. The long gap
        // must not drop the gesture, whereas a gap of 0.5 s between two samples would.
        state.resumeOpening(c.lid, 100);
        EXPECT_EQ(state.isClosing, c.resumed);
        EXPECT_NEAR(state.progress, c.level, progressTolerance);
        // The resumed level is in place at once: from and to are equal and the duration is zero.
        // Exact comparison is fine because the expected motion is built from the state's own
        // progress. The outer parentheses keep the commas inside the braces from splitting the
        // macro's arguments.
        EXPECT_EQ(state.presentation, (LidMotion{state.progress, state.progress, c.resumed ? 100.0 : 0, 0, false}));
        // With the lid at or above the old start nothing is left to open, so the state must be as
        // empty as if no gesture had run, and the two moves are not tried.
        if (!c.resumed) {
            EXPECT_FALSE(state.gestureStartAngle);
            EXPECT_FALSE(state.playbackReady());
            continue;
        }
        // The gesture was saved while closing but comes back as opening, which is why going down
        // afterwards counts as a reversal.
        EXPECT_TRUE(state.curtainOpening());
        EXPECT_TRUE(state.playbackReady());
        EXPECT_EQ(state.gestureStartAngle, 135);

        // Each direction works on its own copy, so both begin at the resumed level.
        // beginPlayback() is not called on the copies: playback is already ready after the resume,
        // and sample() alone must move the level.
        FoldState up = state;
        up.sample(c.lid + 3, 100 + 1.0 / 30);
        EXPECT_EQ(up.isClosing, c.upCloses);
        EXPECT_NEAR(up.progress, c.up, progressTolerance);
        // Going up from 134.9 reaches 137.9, above the start of 135, and empties the state. There
        // is then no motion left to check.
        if (c.upCloses) {
            EXPECT_TRUE(up.curtainOpening());
            EXPECT_EQ(up.presentation.followsHingeOnReturn, true);
            EXPECT_NEAR(up.presentation.from, c.level, progressTolerance);
        }
        FoldState down = state;
        // Exactly 3 degrees is enough to turn the curtain round, and the next check expects it to
        // be closing again. From 90 the lid reaches 87, travel 48/123, and the level rises from
        // 0.6157641 to 0.6461429.
        down.sample(c.lid - 3, 100 + 1.0 / 30);
        EXPECT_TRUE(down.isClosing);
        EXPECT_FALSE(down.curtainOpening());
        EXPECT_NEAR(down.progress, c.down, progressTolerance);
    }
}

// Hold 0.25 s while the lid moves one degree per 0.2 s: the rest threshold is the hold time
// 1/30 + 1.2 × 0.2 ≈ 0.2733 s, which decides whether a late first frame still starts playback.
TEST(FoldStateTraceTest, BeginPlaybackAgainstTheHoldTimeOfASlowLid) {
    struct Case {
        FoldStyle::Case style;
        double after;  // seconds after the last downward step
        bool ready;
    };
    // The rows at 0.2733 and 0.2734 s sit on either side of 1/30 + 0.24 = 0.27333 s. A plain hold
    // of 0.25 s would already refuse the first row. The curtain rows show that this style has no
    // such limit, even after 5 s.
    const Case cases[] = {
        {FoldStyle::Case::mercury, 0.26, true},
        {FoldStyle::Case::mercury, 0.2733, true},
        {FoldStyle::Case::mercury, 0.2734, false},
        {FoldStyle::Case::mercury, 0.28, false},
        {FoldStyle::Case::curtainsV3, 0.2734, true},
        {FoldStyle::Case::curtainsV3, 5, true},
    };
    for (const auto& c : cases) {
        FoldState state(MotionSettings(135, 1, 0.25, false), FoldStyle(c.style));
        Trace trace;
        // Starts below 135, so the gesture counts from 134. Three one-degree steps reach 131 at
        // 0.6 s, the moment from which the lateness is measured.
        trace.at(134, 0).line(3, -1, 0.2);
        // beginPlayback() is left out on purpose, as if no frame had been drawn yet. Calling it
        // here would start playback in time and leave nothing for the late call to decide.
        for (const auto& [angle, t] : trace.samples) state.sample(angle, t);
        ASSERT_TRUE(state.isClosing);
        state.beginPlayback(0.6 + c.after);
        SCOPED_TRACE(std::string(state.style.rawValue()) + " after " + std::to_string(c.after));
        EXPECT_EQ(state.playbackReady(), c.ready);
        if (c.ready) {
            // Travel 3/122; the motion lasts the whole slow pace of 0.2 s.
            EXPECT_NEAR(state.progress, 0.0509415f, progressTolerance);
            EXPECT_NEAR(state.presentation.duration, 0.2, 1e-12);
            // The motion starts when the first frame is drawn and not when the lid moved, so a
            // late frame still shows it in full.
            EXPECT_EQ(state.presentation.start, 0.6 + c.after);
            EXPECT_EQ(state.presentation.followsHingeOnReturn, c.style == FoldStyle::Case::curtainsV3);
        } else {
            // The gesture had rested too long before its first frame, so its level is never shown.
            EXPECT_EQ(state.progress, 0);
        }
    }
}

// A curtain closing at a known pace pauses (samples at rest every 0.1 s, or 0.3 s), then moves on by
// one more step. The pause limit is 2.5 × pace for a pace of at least 0.4 s per degree, else 0.4 s: at
// 0.288 s per degree a 0.56 s pause restarts the estimate (2.5 × 0.288 = 0.72 s would have kept it).
// A kept estimate meets the new step's pace: averaged when close, replaced when clearly different.
TEST(FoldStateTraceTest, CurtainPauseLimit) {
    // The pause lasts restSamples × 0.1 + last seconds, and the closing step spans all of it. With
    // 3 samples and 0.09 s, that step has a pace of 0.39 s per degree, and (0.3 + 0.39) / 2 =
    // 0.345.
    struct Case {
        double pace;  // seconds per degree, one-degree steps
        int restSamples;
        double last;  // from the last sample at rest to the next step
        std::optional<double> secondsPerDegree;
    };
    const Case cases[] = {
        {0.3, 3, 0.09, 0.345},          // 0.39 s: kept, averaged with 0.39 s per degree
        {0.3, 5, 0.1, std::nullopt},    // 0.6 s: restarts
        {0.288, 5, 0.06, std::nullopt},  // 0.56 s: restarts
        {0.288, 3, 0.09, 0.339},        // 0.39 s: kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pace << " s per degree, pause " << c.restSamples * 0.1 + c.last);
        FoldState state(MotionSettings(), FoldStyle(FoldStyle::Case::curtainsV3));
        Trace trace;
        // The jump to 132 starts the gesture, and four equal steps then settle the estimate at the
        // given pace. The samples at rest keep the longer pauses, 0.56 and 0.6 s, from being taken
        // as a gap of 0.5 s or more in the stream, which would reset more than the pace.
        trace.at(140, 0).at(132, 0.1).line(4, -1, c.pace).rest(c.restSamples, 0.1).line(1, -1, c.last);
        for (const auto& [angle, t] : trace.samples) {
            state.sample(angle, t);
            state.beginPlayback(t);
        }
        // Stops the test on a mismatch, because the value is read just below and an empty optional
        // must not be read.
        ASSERT_EQ(state.secondsPerDegree().has_value(), c.secondsPerDegree.has_value());
        if (c.secondsPerDegree) {
            EXPECT_NEAR(*state.secondsPerDegree(), *c.secondsPerDegree, 1e-9);
        }
    }
}

// A slow lid's pace (0.6 s per half-degree step, learnt before the gesture starts) allows a pause of
// 2.5 × 0.6 = 1.5 s: a 1.2 s pause keeps the estimate (replaced by the slower 1.2 s), a 1.8 s one
// restarts it.
TEST(FoldStateTraceTest, CurtainPauseLimitOfASlowLid) {
    // The first pair spells out its type and the second takes it over, which lets the list be
    // written in place. An empty second value means that the estimate has restarted.
    for (const auto& [pause, secondsPerDegree] :
         {std::pair<double, std::optional<double>>{1.2, 1.2}, {1.8, std::nullopt}}) {
        SCOPED_TRACE(pause);
        FoldState state(MotionSettings(), FoldStyle(FoldStyle::Case::curtainsV3));
        // From above the start angle down by half a degree every 0.6 s, a sample at rest between steps.
        Trace trace;
        trace.at(136, 0);
        // Each half-degree step is followed by a sample at rest 0.3 s later, so no two samples are
        // 0.5 s apart although the steps are 0.6 s apart. The last round steps to 131 degrees at
        // 4.5 s and rests there at 4.8 s.
        for (int k = 1; k <= 8; ++k) trace.at(135 - 0.5 * k, 0.6 * k - 0.3).at(135 - 0.5 * k, 0.6 * k);
        const double last = 0.6 * 8 - 0.3;  // the last step
        // Fills the pause with samples every 0.3 s: at 5.1 and 5.4 s for the pause of 1.2 s. The
        // small margin keeps rounding in t from adding one more sample at the very time of the
        // next step.
        for (double t = last + 0.6; t < last + pause - 1e-9; t += 0.3) trace.at(131, t);
        // Half a degree after the pause. The kept estimate is expected to read 1.2 and not 2.4, so
        // the time of this half-degree step is not scaled up to a full degree.
        trace.at(130.5, last + pause);
        for (const auto& [angle, t] : trace.samples) {
            state.sample(angle, t);
            if (t <= last) {
                // The step to 132 comes at 3.3 s, and the gesture must begin right there. Counted
                // from the first sample at 136 it would begin at 133, two steps sooner. The limit
                // is written as the same expression that made the sample time, so the two are
                // equal to the last digit.
                ASSERT_EQ(state.isClosing, t >= 0.6 * 6 - 0.3) << "a gesture from 3 degrees below 135";
            }
            state.beginPlayback(t);
        }
        ASSERT_EQ(state.secondsPerDegree().has_value(), secondsPerDegree.has_value());
        if (secondsPerDegree) {
            EXPECT_NEAR(*state.secondsPerDegree(), *secondsPerDegree, 1e-9);
        }
    }
}

// Steps one detector through a cycle that opens, ends and gives way to another. The lowest angle
// follows the lid down from 80 to 70, stays at 70 when the rise to 82 ends the cycle, and starts
// afresh at 75 with the next one. A sample without a confirmed start can move or end a cycle here
// but does not open one.
TEST(FoldStateTraceTest, CloseCycleExampleSequence) {
    struct Step {
        double angle;
        std::optional<double> confirmedFrom;
        bool begins;
        std::optional<double> origin;
        double lowest;
    };
    const Step steps[] = {
        {80, 130, true, 130, 80},
        {70, std::nullopt, false, 130, 70},
        {82, std::nullopt, false, std::nullopt, 70},  // risen 12 from the bottom
        {75, 100, true, 100, 75},
    };
    // Shared by all steps, since each row expects what the rows before it left behind. The rows
    // cannot be reordered or run alone.
    LidCloseCycle cycle;
    for (const auto& s : steps) {
        EXPECT_EQ(cycle.observe(s.angle, s.confirmedFrom), s.begins) << s.angle;
        EXPECT_EQ(cycle.origin(), s.origin) << s.angle;
        EXPECT_EQ(cycle.lowest(), s.lowest) << s.angle;
    }
}

// Checks one frame step of the shown level towards its target. A short way is eased, covering 1 -
// e^(-32 × elapsed) of what remains, while a long way is limited to 4.2 per second and 0.085 per
// frame. Elapsed time counts for at most 0.05 s; NaN gives the same result as such a long frame,
// and a negative time leaves the level where it is.
TEST(FoldStateTraceTest, DisplayedProgressFrameSteps) {
    struct Case {
        float from;
        float to;
        double elapsed;
        float expected;
    };
    // The same limits hold both ways: from 0.9 to 0.1 in 1/60 s the step is 4.2 / 60 = 0.07, which
    // gives 0.83. At 0.2 s, 4.2 × 0.05 = 0.21 would be allowed by the speed limit, so the cap of
    // 0.085 decides.
    const Case cases[] = {
        {0, 1, 1.0 / 144, 0.0291667f},           // limited to 4.2/144
        {0, 1, 0.2, 0.085f},                     // counts as 0.05 s, limited to 0.085
        {0.2f, 0.23f, 1.0 / 60, 0.2124006f},     // 0.03 × (1 − e^(−32/60))
        {0.2f, 0.23f, 1.0 / 144, 0.2059779f},
        {0.2f, 0.23f, 0.2, 0.2239431f},          // 0.03 × (1 − e^(−1.6))
        {0.2f, 0.23f, nan, 0.2239431f},
        {0.2f, 0.23f, -1, 0.2f},
        {0.9f, 0.1f, 1.0 / 60, 0.83f},
        {0.9f, 0.1f, 1.0 / 144, 0.8708333f},
        {0.9f, 0.1f, 0.2, 0.815f},
        {0.9f, 0.1f, nan, 0.815f},
        {0.9f, 0.1f, -1, 0.9f},
        {0.6f, 0.58f, 1.0 / 60, 0.5917329f},
        {0.6f, 0.58f, 1.0 / 144, 0.5960147f},
        {0.6f, 0.58f, 0.2, 0.5840379f},
        {0.6f, 0.58f, nan, 0.5840379f},
        {0.6f, 0.58f, -1, 0.6f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(FoldState::displayedProgress(c.from, c.to, c.elapsed), c.expected, progressTolerance)
            << c.from << " → " << c.to << " after " << c.elapsed;
    }
}

}  // namespace
}  // namespace snoozle
