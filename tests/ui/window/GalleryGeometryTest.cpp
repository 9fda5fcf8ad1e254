// The effects page's pure rules: hero height, title-bar rule, the preview's loop, grid columns,
// keyboard steps and the die.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>

#include "ui/window/DiceRoll.h"
#include "ui/window/GalleryGeometry.h"

namespace snoozle::ui {
namespace {

// The expected heights fit max(440, min(0.43 * width, 0.7 * height)). 1400 x 900 gives min(602,
// 630) = 602, 3000 x 1000 is held by its height at 700, and 1000 x 600 gives min(430, 420), so the
// floor of 440 takes over.
TEST(HeroGeometryTest, HeightFollowsThePage) {
    struct Case { double width, height, expected; };
    for (const Case& c : {Case{1400, 900, 602}, Case{1000, 600, 440}, Case{1440, 900, 619.2}, Case{3000, 1000, 700},
                          Case{800, 2000, 440}, Case{0, 0, 440}}) {
        EXPECT_NEAR(hero::stageHeight(c.width, c.height), c.expected, 1e-9) << c.width << " x " << c.height;
    }
}

// The expected values are offset / 60 held to 0..1, so 30 gives 0.5, while a negative offset stays
// at 0 and a long scroll at 1.
TEST(HeroGeometryTest, TitleBarRuleFadesInOverSixtyPoints) {
    struct Case { double offset, opacity; };
    for (const Case& c : {Case{-20, 0}, Case{0, 0}, Case{30, 0.5}, Case{60, 1}, Case{400, 1}})
        EXPECT_DOUBLE_EQ(hero::ruleOpacity(c.offset), c.opacity) << c.offset;
}

TEST(HeroGeometryTest, PreviewLoopRestsFoldsAndReturns) {
    const double sweep = 3.6, period = 7.2;
    struct Case { double t; double expected; };
    // The fold spans 0.1 to 0.9 of the period, so t = 0.3 * period maps to x = (0.3 - 0.1) / 0.8 =
    // 0.25, and sin^2(pi * 0.25) = 0.5.
    const double quarter = std::pow(std::sin(M_PI * 0.25), 2);  // x = 0.25 of the folding span
    for (const Case& c : {Case{0, 0}, Case{0.05 * period, 0}, Case{0.1 * period, 0}, Case{0.3 * period, quarter},
                          Case{0.5 * period, 1}, Case{0.9 * period, 0}, Case{0.95 * period, 0}, Case{period, 0},
                          Case{period + 0.5 * period, 1}, Case{10 * period + 0.3 * period, quarter}}) {
        EXPECT_NEAR(hero::progress(c.t, sweep), c.expected, 1e-5) << "t = " << c.t;
    }
    // Rises to half the period, falls after it, symmetric about it.
    for (double t = 0.1 * period; t < 0.5 * period; t += 0.05)
        EXPECT_NEAR(hero::progress(t, sweep), hero::progress(period - t, sweep), 1e-5);
    // Nothing to animate without a sweep or a time.
    EXPECT_EQ(hero::progress(1, 0), 0.0f);
    // NaN compares unequal even to itself, so this passes only if a real 0 comes back.
    EXPECT_EQ(hero::progress(NAN, sweep), 0.0f);
    EXPECT_EQ(hero::progress(-1, sweep), 0.0f);
}

TEST(GalleryGeometryTest, ColumnsFitBetween250And440) {
    struct Case { double width; int count; double column; };
    // The cases fit a 32-point gap: count = floor((width + 32) / (250 + 32)). 532 gives 564 / 282
    // = 2 columns of exactly 250, and one point less leaves a single column, capped at 440. Below
    // 250 the count is 0, yet the column keeps the whole width (249), and a negative width gives
    // 0.
    for (const Case& c : {Case{1000, 3, (1000 - 64) / 3.0}, Case{532, 2, 250}, Case{531, 1, 440}, Case{249, 0, 249},
                          Case{250, 1, 250}, Case{0, 0, 0}, Case{-5, 0, 0}, Case{1328, 4, (1328 - 96) / 4.0},
                          Case{2000, 7, (2000 - 192) / 7.0}}) {
        EXPECT_EQ(gallery::columnCount(c.width), c.count) << c.width;
        EXPECT_NEAR(gallery::columnWidth(c.width), c.column, 1e-9) << c.width;
    }
}

TEST(GalleryGeometryTest, KeyboardStepsClampWithoutWrapping) {
    using gallery::Move;
    // Vertical moves step by one row, that is by the column count. With 0 columns the row still
    // counts as 1, so the down key does not stall.
    struct Step { Move move; int columns, step; };
    for (const Step& s : {Step{Move::up, 3, -3}, Step{Move::down, 3, 3}, Step{Move::left, 3, -1}, Step{Move::right, 3, 1},
                          Step{Move::down, 0, 1}, Step{Move::up, 1, -1}, Step{Move::none, 3, 0}})
        EXPECT_EQ(gallery::moveStep(s.move, s.columns), s.step);

    // The target is current + step held to 0..count - 1. A current index outside the list is
    // replaced by 0 before the step is added, so 12 + 1 of 10 gives 1, not 9. An empty list has no
    // target and gives -1.
    struct Target { int current, step, count, target; };
    for (const Target& t : {Target{1, -3, 10, 0},   // up on the first row: the first card
                            Target{8, 3, 10, 9},    // down on the last row: the last card
                            Target{0, -1, 10, 0}, Target{9, 1, 10, 9}, Target{4, 3, 10, 7},
                            Target{-1, 1, 10, 1},   // a stale focus counts from 0
                            Target{12, 1, 10, 1}, Target{0, 1, 0, -1}, Target{0, 0, 1, 0}})
        EXPECT_EQ(gallery::moveTarget(t.current, t.step, t.count), t.target)
            << t.current << " + " << t.step << " of " << t.count;

    // The keys through the same column rule: the initial width 1000 gives 3 columns.
    GalleryGeometry geometry;
    EXPECT_EQ(geometry.moveTarget(0, Qt::Key_Down, 1000, 10), 3);
    EXPECT_EQ(geometry.moveTarget(0, Qt::Key_Down, 532, 10), 2);
    // 200 is too narrow for a column, so this reaches the step of 1 for a count of 0.
    EXPECT_EQ(geometry.moveTarget(0, Qt::Key_Down, 200, 10), 1);
    // A key that is not a move leaves the focus where it was.
    EXPECT_EQ(geometry.moveTarget(5, Qt::Key_A, 1000, 10), 5);
}

TEST(DiceRollTest, RollsStartFromTheLastFaceAndNeverRepeatANeighbour) {
    // The fixed seed makes the sequence repeatable, so the frequency checks below do not pass or
    // fail by chance from run to run.
    std::mt19937 generator(1234);
    // A pick takes n and returns an index in 0..n - 1.
    const DiceRoll::Pick pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(generator); };
    DiceRoll dice;
    EXPECT_EQ(dice.faces, (std::array<int, 4>{5, 3, 6, 5}));
    std::map<std::pair<int, int>, int> transitions;
    std::map<int, int> finals;
    constexpr int rolls = 10000;
    for (int i = 0; i < rolls; ++i) {
        // Read before the roll, which overwrites all four faces and carries this one into
        // faces[0].
        const int previousFinal = dice.faces[3];
        dice.roll(pick);
        ASSERT_EQ(dice.count, i + 1);
        ASSERT_EQ(dice.faces[0], previousFinal);
        for (int stage = 1; stage < 4; ++stage) {
            ASSERT_GE(dice.faces[stage], 1);
            ASSERT_LE(dice.faces[stage], 6);
            // Stage 1 is compared with the carried face, so a repeat is ruled out across two rolls
            // as well as within one.
            ASSERT_NE(dice.faces[stage], dice.faces[stage - 1]);
            ++transitions[{dice.faces[stage - 1], dice.faces[stage]}];
        }
        ++finals[dice.faces[3]];
    }
    // Each of the 30 moves from a face to another is about equally likely (1000 each).
    EXPECT_EQ(transitions.size(), 30u);
    // 10000 rolls with 3 moves each spread over 6 * 5 = 30 ordered pairs, hence 1000 per pair. The
    // tolerance of 160 is about five standard deviations.
    for (const auto& [move, n] : transitions) EXPECT_NEAR(n, 1000, 160) << move.first << " -> " << move.second;
    for (const auto& [face, n] : finals) EXPECT_NEAR(n, rolls / 6, 220) << face;

    // The system's generator keeps the same rules.
    DiceRoll system;
    // Only the rules that hold for every outcome are checked here; frequencies are left to the
    // seeded run.
    for (int i = 0; i < 200; ++i) {
        const int previousFinal = system.faces[3];
        system.roll();
        ASSERT_EQ(system.faces[0], previousFinal);
        for (int stage = 1; stage < 4; ++stage) ASSERT_NE(system.faces[stage], system.faces[stage - 1]);
    }
}

TEST(DiceRollTest, FaceOverridesShowEachStagesFace) {
    DiceRoll dice;
    // Four different faces, so a face shown in the wrong stage changes the set below.
    dice.faces = {2, 4, 1, 6};
    const auto overrides = diceFaceOverrides(dice);
    // Four stages of six faces each: every face gets an entry, 100 for the one shown and 0 for the
    // others, so no face of an earlier roll stays visible.
    ASSERT_EQ(overrides.size(), 24u);
    std::set<std::string> shown;
    for (const auto& [keypath, value] : overrides) {
        EXPECT_TRUE(value == 0 || value == 100) << keypath;
        if (value == 100) shown.insert(keypath);
    }
    EXPECT_EQ(shown, (std::set<std::string>{"Die.Start.Face 2.**", "Die.Roll 1.Face 4.**", "Die.Roll 2.Face 1.**",
                                            "Die.Final.Face 6.**"}));
    // The set above loses the order, so the two ends of the list are checked apart.
    EXPECT_EQ(overrides.front().first, "Die.Start.Face 1.**");
    EXPECT_EQ(overrides.back().first, "Die.Final.Face 6.**");
}

}  // namespace
}  // namespace snoozle::ui
