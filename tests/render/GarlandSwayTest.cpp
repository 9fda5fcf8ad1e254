#include <gtest/gtest.h>

#include <cmath>

#include "render/FestoonPose.h"
#include "render/GarlandSway.h"

using namespace snoozle;

namespace {

// Entry value that encodes (frame, entry, lane) so sampling can be checked exactly.
std::vector<Float4> garlandTable() {
    std::vector<Float4> table(GarlandSway::tableEntries);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const float frame = float(i / GarlandSway::entriesPerFrame);
        const float entry = float(i % GarlandSway::entriesPerFrame);
        table[i] = {entry * 0.01f, frame * 0.001f + entry * 0.002f, entry * 0.01f + 0.05f, frame * 0.001f + 0.3f};
    }
    return table;
}

std::vector<Float4> festoonTable(float cord, float bakedSwing = 0.02f) {
    std::vector<Float4> table(FestoonPose::tableEntries);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const float frame = float(i / FestoonPose::entriesPerFrame);
        const int n = int(i % FestoonPose::entriesPerFrame);
        if (n < 45 && n % 3 == 0) table[i] = {0.1f * float(n), 0.8f, 0.0f, cord};
        else if (n < 45 && n % 3 == 1) table[i] = {0.01f, 7.0f, bakedSwing, 9.0f};
        else if (n < 45) table[i] = {0.9f, 0.5f, 0.2f, 0.0f};
        else table[i] = {frame, float(n), 0, 1};
    }
    return table;
}

}  // namespace

TEST(GarlandSwayTest, SampleInterpolatesRowsAndReachesTheLastFrame) {
    const auto table = garlandTable();
    const auto top = GarlandSway::sample(table, 1.0f);
    ASSERT_EQ(top.size(), 18u);
    // Progress 1: frame 119 blended fully toward frame 120.
    EXPECT_FLOAT_EQ(top[0][3], 120 * 0.001f + 0.3f);
    EXPECT_FLOAT_EQ(top[0][0], 17 * 0.01f);
    EXPECT_FLOAT_EQ(top[6][0], (23 + 17) * 0.01f);
    EXPECT_FLOAT_EQ(top[17][0], (46 + 22) * 0.01f);
    const auto mid = GarlandSway::sample(table, 0.5f / 120);
    EXPECT_FLOAT_EQ(mid[0][3], 0.5f * 0.001f + 0.3f);
    EXPECT_EQ(GarlandSway::sample(table, -1.0f), GarlandSway::sample(table, 0.0f));
}

TEST(GarlandSwayTest, FirstAdvanceOnlyRecordsHeights) {
    const auto table = garlandTable();
    auto rows = GarlandSway::sample(table, 0.3f);
    const auto sampled = rows;
    GarlandSway sway;
    sway.advance(rows, 2.0);
    EXPECT_EQ(rows, sampled);
    ASSERT_TRUE(sway.last);
    EXPECT_EQ(sway.last->time, 2.0);
    EXPECT_EQ(sway.last->heights, (std::array<float, 3>{sampled[0][1], sampled[6][1], sampled[12][1]}));
}

TEST(GarlandSwayTest, SupportMotionSwingsMiddleStrandTheOtherWay) {
    GarlandSway sway;
    std::vector<Float4> rows(18);
    for (auto& r : rows) r = {0, 0, 0, -1};  // hanging straight down
    sway.advance(rows, 0);
    for (int i = 0; i < 18; ++i) rows[i] = {0, 0.05f, 0, -0.95f};
    sway.advance(rows, 1.0 / 60);
    for (int i = 0; i < 18; ++i) {
        const bool middle = i >= 6 && i <= 11;
        const float gain = 0.49f * std::sin(float(i) * 1.73f) + 0.93f;
        ASSERT_NE(sway.state[i][1], 0.0f);
        EXPECT_EQ(sway.state[i][1] > 0, (gain > 0) != middle) << i;
        EXPECT_LE(std::abs(std::atan2(rows[i][2], -(rows[i][3] - rows[i][1]))), 0.0381f);
    }
}

TEST(GarlandSwayTest, LongGapResetsAndBackwardTimeDoesNotKick) {
    GarlandSway sway;
    std::vector<Float4> rows(18, Float4{0, 0, 0, -1});
    sway.advance(rows, 0);
    rows.assign(18, Float4{0, 0.1f, 0, -0.9f});
    sway.advance(rows, 0.02);
    ASSERT_NE(sway.state[0][0], 0.0f);

    // Backwards: one substep with h = 0, no kick; rows swung by the current angles.
    const auto stateBefore = sway.state;
    const auto speedBefore = sway.speed;
    std::vector<Float4> back(18, Float4{0, 0.2f, 0, -0.8f});
    sway.advance(back, 0.01);
    EXPECT_EQ(sway.state, stateBefore);
    EXPECT_EQ(sway.speed, speedBefore);
    EXPECT_NE(back[0][2], 0.0f);

    // A jump of 0.3 s leaves the rows as sampled and zeroes the pendulums.
    std::vector<Float4> jump(18, Float4{0, 0.5f, 0, -0.5f});
    const auto sampled = jump;
    sway.advance(jump, 0.31);
    EXPECT_EQ(jump, sampled);
    for (const auto& s : sway.state) EXPECT_EQ(s, (std::array<float, 2>{0, 0}));
    EXPECT_EQ(sway.speed, (std::array<float, 3>{0, 0, 0}));
}

// The supports drop 400 pixels in half a second and stop: the strands swing out and ring down. At 30,
// 60 and 144 frames a second the swing is the same within 2% of its size at every sixth of a second
// (a rate error of a fifth moves it by far more).
TEST(GarlandSwayTest, SameMotionAtDifferentRates) {
    auto run = [](int hz) {
        GarlandSway sway;
        std::vector<std::array<float, GarlandSway::rowCount>> swings;  // each row's end, every 1/6 s
        std::vector<Float4> rows;
        for (int i = 0; i <= int(1.5 * hz); ++i) {
            const double t = double(i) / hz;
            const float y = 400.0f * float(std::min(t / 0.5, 1.0));
            rows.assign(GarlandSway::rowCount, Float4{0, y, 0, y - 100});
            sway.advance(rows, t);
            if (i % (hz / 6) == 0) {
                std::array<float, GarlandSway::rowCount> ends{};
                for (int r = 0; r < GarlandSway::rowCount; ++r) ends[r] = rows[r][2];
                swings.push_back(ends);
            }
        }
        return swings;
    };
    const auto base = run(60);
    float largest = 0;
    for (const auto& ends : base)
        for (float x : ends) largest = std::max(largest, std::abs(x));
    ASSERT_GT(largest, 1.0f) << "the strands swing by pixels";
    for (int hz : {30, 144}) {
        const auto swings = run(hz);
        ASSERT_EQ(swings.size(), base.size());
        for (std::size_t k = 0; k < base.size(); ++k)
            for (int r = 0; r < GarlandSway::rowCount; ++r)
                EXPECT_NEAR(swings[k][r], base[k][r], 0.02f * largest) << hz << " Hz, " << k << "/6 s, row " << r;
    }
}

TEST(FestoonPoseTest, LampsLimitsAndPassThrough) {
    const auto table = festoonTable(0.5f);
    std::vector<float> angles(15, 0.1f);
    const auto out = FestoonPose::sample(table, 1.0f, 0.25f, 1.0f, angles);
    ASSERT_EQ(out.size(), 135u);
    // Progress 1: frame 239 blended fully toward frame 240.
    EXPECT_FLOAT_EQ(out[45][0], 240.0f);
    EXPECT_FLOAT_EQ(out[119][1], 119.0f);

    // An aspect below 1.25 is treated as 1.25.
    const auto wide = FestoonPose::sample(table, 1.0f, 0.25f, 1.25f, angles);
    EXPECT_EQ(out, wide);
    const float sx = 1.25f / 1.6f;
    EXPECT_FLOAT_EQ(out[3][0], sx * 0.3f);

    // Lamp 9 is passed through; its end entry stays zero.
    EXPECT_EQ(out[27], (Float4{2.7f, 0.8f, 0.0f, 0.5f}));
    EXPECT_EQ(out[28], (Float4{0.01f, 7.0f, 0.02f, 9.0f}));
    EXPECT_EQ(out[29], (Float4{0.9f, 0.5f, 0.2f, 0.0f}));
    EXPECT_EQ(out[129], (Float4{0, 0, 0, 0}));

    // Lamp 0: swing softly limited, tilt from the angle, passed lanes kept.
    const float cord = 1.165f * 0.5f;
    const float limit = std::min(std::asin(std::clamp((2 * 1.25f - 0.5f - 0.12f) / (2 * cord), 0.0f, 1.0f)), 0.275f);
    const float swing = limit * std::tanh((0.86f * 0.1f + 0.02f) / limit);
    EXPECT_FLOAT_EQ(out[1][2], swing);
    EXPECT_FLOAT_EQ(out[1][0], 0.01f + 0.05f);
    EXPECT_EQ(out[1][1], 7.0f);
    EXPECT_EQ(out[1][3], 9.0f);
    EXPECT_FLOAT_EQ(out[120][1], 0.8f - cord * std::cos(swing) * std::cos(0.06f));
    EXPECT_GE(out[2][3], 0.31f);
    EXPECT_LE(out[2][3], 1.0f);
}

TEST(FestoonPoseTest, ZeroCordAndNoRoomStayFinite) {
    std::vector<float> angles(15, 0.0f);
    // A cord too long for the target leaves no swing room (limit 0): no 0 / 0 at rest.
    for (float cord : {0.0f, 10.0f}) {
        const auto table = festoonTable(cord, 0.0f);
        const auto out = FestoonPose::sample(table, 0.5f, 1.0f, 1.6f, angles);
        for (const auto& e : out)
            for (float v : e) EXPECT_TRUE(std::isfinite(v)) << cord;
        EXPECT_EQ(out[1][2], 0.0f);
    }
}
