// The player's rules without drawing: texts, widths, the waveform's seed and bars, scrub values
// and the recorded frames.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "ui/player/PlayerRules.h"

namespace snoozle::ui {
namespace {

using namespace PlayerRules;
// Checks the player's rules as plain functions, mostly through small tables of inputs and expected
// results, with no widget or clock needed. Cases sit on the edges where a rule changes: rounding
// halves, the compact width, values outside 0 to 1 and this NaN, which must come out as 0 or the
// first frame.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(PlayerRules, StateTextByPlayingAndScrubbing) {
    struct Case { bool playing, scrubbing; const char* text; };
    // Scrubbing outranks playing: while the user drags, the text is the same whether or not
    // playback was running.
    for (const Case& c : {Case{true, false, "Playing automatically"}, Case{false, false, "Paused"},
                          Case{true, true, "Release to resume"}, Case{false, true, "Release to resume"}}) {
        EXPECT_EQ(stateText(c.playing, c.scrubbing).toStdString(), c.text) << c.playing << c.scrubbing;
    }
}

TEST(PlayerRules, PercentRoundsHalfAwayFromZero) {
    struct Case { double progress; int percent; };
    // Eighths are exact in binary, so 12.5 and 37.5 are true halves. Rounding to even would turn
    // 12.5 into 12, and adding a half and flooring would turn -12.5 into -12.
    for (const Case& c : {Case{0, 0}, Case{0.125, 13}, Case{0.5, 50}, Case{0.375, 38}, Case{0.124, 12},
                          Case{1, 100}, Case{-0.125, -13}, Case{nan, 0}}) {
        EXPECT_EQ(percent(c.progress), c.percent) << c.progress;
    }
}

TEST(PlayerRules, CompactBelow1200) {
    struct Case { double width; double title, padding, progress; };
    // The width is compared unrounded: 1199.5 is still compact, while exactly 1200 gets the full
    // layout.
    for (const Case& c : {Case{1199, 132, 24, 124}, Case{1199.5, 132, 24, 124}, Case{1200, 183, 63, 143},
                          Case{1344, 183, 63, 143}, Case{0, 132, 24, 124}}) {
        const BarLayout layout = barLayout(c.width);
        EXPECT_EQ(layout.titleWidth, c.title) << c.width;
        EXPECT_EQ(layout.scrubberPadding, c.padding) << c.width;
        EXPECT_EQ(layout.progressWidth, c.progress) << c.width;
    }
}

TEST(PlayerRules, SeedIsTheSumOfScalars) {
    EXPECT_EQ(waveformSeed(QStringLiteral("Duo")), 68 + 117 + 111);
    EXPECT_EQ(waveformSeed(QStringLiteral("Duo")), waveformSeed(QStringLiteral("oDu")));
    EXPECT_EQ(waveformSeed(QString()), 0);
    // A scalar outside the basic plane counts once, not as two halves.
    EXPECT_EQ(waveformSeed(QString::fromUcs4(U"\U0001F600")), 0x1F600);
}

TEST(PlayerRules, BarCountAndHeights) {
    // A width of 400 gives 50 bars, 8 for each. At that spacing 100 would hold only 12, but the
    // count does not drop below 24.
    EXPECT_EQ(waveformBars(100, 56, 0, 296, 0, true).size(), 24u);
    EXPECT_EQ(waveformBars(400, 56, 0, 296, 0, true).size(), 50u);

    // Seed 296, bar 0 and 1 from the formula by hand.
    const auto still = waveformBars(400, 56, 0.5, 296, 0, true);
    EXPECT_NEAR(still[0].height, 29.2133, 1e-3);
    EXPECT_NEAR(still[1].height, 28.0210, 1e-3);
    EXPECT_NEAR(still[0].x, 4 - 2, 1e-9);
    // Bars are centred on half the height, 28, then moved down by 4: a height of 29.2133 puts the
    // top at about 17.393.
    EXPECT_NEAR(still[0].y, 28 - still[0].height / 2 + 4, 1e-9);
    for (const auto& bar : still) {
        EXPECT_GE(bar.height, 8.0);
        EXPECT_LE(bar.height, 38.0);
        // Progress 0.5 of 400 is 200, and a bar lights when its centre, 2 right of its left edge,
        // is at or before that.
        EXPECT_EQ(bar.lit, 200 >= bar.x + 2);
    }
    // The pulse: sin(3t) = 1 at bar 0 keeps the height, −1 scales it by 0.56.
    const double top = std::numbers::pi / 6, bottom = std::numbers::pi / 2;
    EXPECT_NEAR(waveformBars(400, 56, 0.5, 296, top, false)[0].height, still[0].height, 1e-9);
    EXPECT_NEAR(waveformBars(400, 56, 0.5, 296, bottom, false)[0].height, still[0].height * 0.56, 1e-9);
    // Reduce Motion ignores the clock.
    EXPECT_NEAR(waveformBars(400, 56, 0.5, 296, bottom, true)[5].height, still[5].height, 1e-12);
}

TEST(PlayerRules, ScrubValue) {
    struct Case { double x, width, value; };
    // A width under 1 counts as 1, which avoids dividing by zero: 0.4 over 0.5 stays 0.4, and 3
    // over 0 becomes 3, then clamps to 1.
    for (const Case& c : {Case{50, 200, 0.25}, Case{-30, 200, 0}, Case{260, 200, 1}, Case{0.4, 0.5, 0.4},
                          Case{3, 0, 1}, Case{nan, 200, 0}}) {
        EXPECT_DOUBLE_EQ(scrubValue(c.x, c.width), c.value) << c.x << " " << c.width;
    }
}

TEST(PlayerRules, RecordedFrames) {
    struct Case { double progress; int clip, sheet; };
    // Clip frames run from 0 to 47 and sheet frames from 0 to 29. Halfway lies between two middle
    // frames, and the later one, 24 or 15, is taken.
    for (const Case& c : {Case{0, 0, 0}, Case{0.5, 24, 15}, Case{1, 47, 29}, Case{-0.2, 0, 0}, Case{nan, 0, 0},
                          Case{1.7, 47, 29}}) {
        EXPECT_EQ(clipFrame(c.progress), c.clip) << c.progress;
        EXPECT_EQ(sheetFrame(c.progress), c.sheet) << c.progress;
    }
    // The time is the middle of a frame lasting 1/30 second, away from its boundaries: frame 47
    // gives 47.5 / 30 = 95 / 60.
    EXPECT_DOUBLE_EQ(clipFrameTime(0), 1.0 / 60);
    EXPECT_DOUBLE_EQ(clipFrameTime(47), 95.0 / 60);
    struct TileCase { int frame; int x, y; };
    // The sheet has 6 columns and 5 rows, filled row by row: frame 15 is 2 full rows and 3 more,
    // so column 3, row 2. Whole division of 605 by 6 and 403 by 5 gives the tile size.
    for (const TileCase& c : {TileCase{0, 0, 0}, TileCase{15, 3 * 100, 2 * 80}, TileCase{29, 5 * 100, 4 * 80}}) {
        const Tile tile = sheetTile(c.frame, 605, 403);  // 100 × 80 tiles, the remainder unused
        EXPECT_EQ(tile.x, c.x) << c.frame;
        EXPECT_EQ(tile.y, c.y) << c.frame;
        EXPECT_EQ(tile.width, 100);
        EXPECT_EQ(tile.height, 80);
    }
}

}  // namespace
}  // namespace snoozle::ui
