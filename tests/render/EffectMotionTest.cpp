/*
 * Checks the two pieces that time an effect: the fixed table that gives a style its kind of
 * response, and the clock that turns progress, fed frame by frame, into what is shown. A test sets
 * the clock's now first and then calls pose, because pose advances the state from the previous
 * time to now. Lamps, curtain sway and the slime surface run on the same clock. Expected values
 * are worked out from the times between calls, so most tests spell out their own short timeline.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/EffectMotion.h"
#include "render/SlimeRig.h"

using namespace snoozle;
using C = FoldStyle::Case;
using K = MaterialResponse::Kind;

namespace {

struct ResponseCase {
    C style;
    K kind;
    // The meaning depends on the kind: for a settling style it is the clock's relaxation, for a
    // flowing one its material rate, as InitialState shows with vacuum and flood. The other kinds
    // in the table carry 0.
    double value;
};

// Every response row with a style of each list; the strokes are checked separately.
const ResponseCase responseCases[] = {
    {C::pitstop, K::settling, 0.055},     {C::zipper, K::settling, 0.055},      {C::moria, K::settling, 0.055},
    {C::zipperV2, K::settling, 0.055},    {C::origami, K::settling, 0.065},     {C::origamiV2, K::settling, 0.065},
    {C::paper, K::settling, 0.065},       {C::origamiPro, K::settling, 0.065},  {C::venom, K::settling, 0.09},
    {C::venomV2, K::settling, 0.09},      {C::venomPro, K::settling, 0.09},     {C::mercury, K::settling, 0.095},
    {C::basketballV2, K::settling, 0.095}, {C::football, K::settling, 0.095},  {C::mercuryCast, K::settling, 0.095},
    {C::basketballPro, K::settling, 0.095}, {C::footballV2, K::settling, 0.095}, {C::curtains, K::settling, 0.1},
    {C::vacuum, K::settling, 0.13},       {C::credits, K::settling, 0.16},      {C::inkV2, K::flowing, 0.2},
    {C::eclipse, K::flowing, 0.21},       {C::silkV2, K::flowing, 0.21},        {C::silkPro, K::flowing, 0.21},
    {C::dustV2, K::flowing, 0.24},        {C::dissolve, K::flowing, 0.24},      {C::flood, K::flowing, 0.26},
    {C::wine, K::flowing, 0.26},          {C::slime, K::flowing, 0.26},         {C::slimeV2, K::flowing, 0.26},
    {C::winePro, K::flowing, 0.26},       {C::floodPro, K::flowing, 0.26},      {C::beer, K::flowing, 0.34},
    {C::sandstorm, K::flowing, 0.34},     {C::sandstormV2, K::flowing, 0.34},   {C::sandstormV3, K::flowing, 0.34},
    {C::sandPro, K::flowing, 0.34},       {C::burn, K::flowing, 0.38},          {C::inferno, K::flowing, 0.38},
    {C::auroraPro, K::flowing, 0.38},     {C::spectral, K::flowing, 0.4},       {C::hyperspace, K::flowing, 0.4},
    {C::matrix, K::flowing, 0.5},         {C::aura, K::flowing, 0.5},           {C::telemetry, K::flowing, 0.5},
    {C::severance, K::flowing, 0.5},      {C::curtainsV3, K::hangingCloth, 0},  {C::frozen, K::developing, 0},
    {C::windowFrost, K::developing, 0},   {C::crystalFerns, K::developing, 0},  {C::ghost, K::developing, 0},
    {C::rime, K::developing, 0},          {C::atlas, K::developing, 0},         {C::frost, K::developing, 0},
    {C::bloom, K::developing, 0},         {C::snowfall, K::developing, 0},      {C::snowfallV2, K::developing, 0},
    {C::agent, K::releasedDrops, 0},      {C::bloodV2, K::releasedDrops, 0},    {C::bloodPro, K::releasedDrops, 0},
    {C::bricks, K::fallingTiles, 0},      {C::bricksV2, K::fallingTiles, 0},    {C::duo, K::attached, 0},
    {C::mirrorV2, K::attached, 0},        {C::blinds, K::attached, 0},          {C::shade, K::attached, 0},
    {C::warp, K::attached, 0},            {C::prism, K::attached, 0},           {C::minecraftV2, K::attached, 0},
    {C::spruce, K::attached, 0},          {C::garland, K::attached, 0},         {C::stoneGateV2, K::attached, 0},
    {C::spruceV2, K::attached, 0},        {C::blindsV2, K::attached, 0},
};

std::vector<MotionStroke> strokesOf(C style) { return MaterialResponse::forStyle(style).strokes; }

}  // namespace

TEST(MaterialResponseTest, TableMatchesEveryListedStyle) {
    for (const auto& row : responseCases) {
        const auto response = MaterialResponse::forStyle(row.style);
        SCOPED_TRACE(std::string(FoldStyle(row.style).rawValue()));
        EXPECT_EQ(response.kind, row.kind);
        EXPECT_EQ(response.value, row.value);
    }
    // A published style has no row of its own and takes the attached response, which follows the
    // progress directly.
    EXPECT_EQ(MaterialResponse::forStyle(FoldStyle::published("fx.aurora")).kind, K::attached);
}

TEST(MaterialResponseTest, Strokes) {
    // A stroke is start, end and seconds. The first door moves from 0.6 to 0.8 in 0.22 s, and a
    // gap remains before the second starts at 0.82.
    const std::vector<MotionStroke> doors{{0.6f, 0.8f, 0.22}, {0.82f, 1.0f, 0.19}};
    EXPECT_EQ(strokesOf(C::starWars), doors);
    EXPECT_EQ(strokesOf(C::starWarsV2), doors);
    EXPECT_EQ(strokesOf(C::ghostbusters), (std::vector<MotionStroke>{{0.88f, 1.0f, 0.18}}));
    EXPECT_EQ(strokesOf(C::ghostbustersV2), (std::vector<MotionStroke>{{0.88f, 1.0f, 0.18}}));
    EXPECT_EQ(strokesOf(C::crt), (std::vector<MotionStroke>{{0.74f, 1.0f, 0.24}}));
    EXPECT_EQ(strokesOf(C::paperCrane), (std::vector<MotionStroke>{{0.6f, 1.0f, 0.65}}));
    EXPECT_EQ(strokesOf(C::minecraft), MaterialResponse::pistonStrokes());
    EXPECT_EQ(strokesOf(C::blockfall), MaterialResponse::tetrisDrops());
    EXPECT_EQ(strokesOf(C::blockfallV2), MaterialResponse::tetrisDrops());

    const auto& drops = MaterialResponse::tetrisDrops();
    ASSERT_EQ(drops.size(), 10u);
    EXPECT_EQ(drops.front().start, 0.24f);
    EXPECT_FLOAT_EQ(drops.back().end, 1.0f);  // single-precision sum: within an ulp of 1
    EXPECT_EQ(MaterialResponse::pistonStrokes().size(), 4u);
}

TEST(LiveEffectClockTest, InitialState) {
    LiveEffectClock clock(C::flood, 10.0);
    EXPECT_EQ(clock.start(), 10.0);
    EXPECT_EQ(clock.now, 10.0);
    EXPECT_EQ(clock.relaxation(), 0.11);
    EXPECT_EQ(clock.materialRate(), 0.26f);
    EXPECT_TRUE(clock.brickPhases().empty());
    const auto& empty = LiveEffectClock::emptyHistory();
    // Slots 0 to 256 hold the time at which progress i / 256 was reached, or -1 if it was not.
    // Slot 257 takes the progress, 258 the seconds since the start and 259 the time the progress
    // has been held, which alone begins at 0.
    for (int i = 0; i < 260; ++i) {
        EXPECT_EQ(empty[i], -1.0f);
        EXPECT_EQ(clock.crossings()[i], i == 259 ? 0.0f : -1.0f);
    }

    LiveEffectClock settling(C::vacuum, 0);
    EXPECT_EQ(settling.relaxation(), 0.13);
    EXPECT_EQ(settling.materialRate(), float(1.0 / 3.6));
    LiveEffectClock bricks(C::bricksV2, 0);
    EXPECT_EQ(bricks.brickPhases().size(), 257u);
    LiveEffectClock minecraft(C::minecraft, 0);
    EXPECT_EQ(minecraft.materialRate(), float(1.0 / 4.6));
}

// Here pose clamps to the range 0 to 1 and leaves history and timing untouched. It also answers
// three different inputs at one and the same time, where a flowing style would repeat its first
// answer.
TEST(LiveEffectClockTest, HangingClothOnlyClamps) {
    LiveEffectClock clock(C::curtainsV3, 0);
    clock.now = 1;
    EXPECT_EQ(clock.pose(1.5f), 1.0f);
    EXPECT_EQ(clock.pose(-0.5f), 0.0f);
    EXPECT_EQ(clock.pose(0.3f), 0.3f);
    EXPECT_EQ(clock.timing(), (std::array<float, 4>{0, 0, 0, 0}));
    for (int i = 0; i < 259; ++i) EXPECT_EQ(clock.crossings()[i], -1.0f);
    EXPECT_EQ(clock.crossings()[259], 0.0f);
}

// The clock starts at 5.0, so 0.25 s have passed at the first pose. Progress 0.5 is bin 0.5 * 256
// = 128, so bins 0 to 128 get 0.25 and the later ones stay at -1. With no earlier frame to spread
// the crossings over, they share one time.
TEST(LiveEffectClockTest, FirstStepFillsBins) {
    LiveEffectClock clock(C::flood, 5.0);
    clock.now = 5.25;
    EXPECT_EQ(clock.pose(0.5f), 0.5f);
    for (int i = 0; i <= 128; ++i) EXPECT_FLOAT_EQ(clock.crossings()[i], 0.25f) << i;
    for (int i = 129; i <= 256; ++i) EXPECT_EQ(clock.crossings()[i], -1.0f) << i;
    EXPECT_EQ(clock.crossings()[257], 0.5f);
    EXPECT_FLOAT_EQ(clock.crossings()[258], 0.25f);
    EXPECT_EQ(clock.settled(), 0.5f);
    EXPECT_FLOAT_EQ(clock.timing()[0], 0.26f * 0.25f);
    EXPECT_EQ(clock.timing()[1], 0.5f);
    EXPECT_FLOAT_EQ(clock.timing()[2], 0.25f);
    EXPECT_EQ(clock.timing()[3], 1.0f);
}

// The pose can be asked for more than once in a frame. While now is unchanged the second call
// repeats the first result, and its 0.9 is not even recorded as demand.
TEST(LiveEffectClockTest, SameTimeAdvancesOnce) {
    LiveEffectClock clock(C::flood, 0);
    clock.now = 0.1;
    EXPECT_EQ(clock.pose(0.2f), 0.2f);
    EXPECT_EQ(clock.pose(0.9f), 0.2f);
    EXPECT_EQ(clock.demand(), 0.2f);
}

TEST(LiveEffectClockTest, BinsBackdatedWithinTheFrame) {
    LiveEffectClock clock(C::flood, 0);
    clock.now = 0;
    clock.pose(0);
    clock.now = 1;
    clock.pose(1);
    // Bin i was reached at i / 256 of the way through the one-second frame.
    EXPECT_FLOAT_EQ(clock.crossings()[128], 0.5f);
    EXPECT_FLOAT_EQ(clock.crossings()[256], 1.0f);
    EXPECT_NEAR(clock.crossings()[1], 1.0f / 256, 1e-6);
}

TEST(LiveEffectClockTest, HoldTimeAccumulates) {
    LiveEffectClock clock(C::flood, 0);
    clock.now = 0;
    clock.pose(0.4f);
    clock.now = 0.5;
    clock.pose(0.4f);
    clock.now = 0.75;
    clock.pose(0.4f);
    EXPECT_FLOAT_EQ(clock.crossings()[259], 0.75f);
}

// The shown value trails the lid and closes the gap without stepping back. An exponential approach
// with vacuum's 0.13 s would leave 0.8 * exp(-0.99 / 0.13), about 0.0004, at the last frame, which
// fits the limit of 0.0005.
TEST(LiveEffectClockTest, SettlingKeepsRisingAfterTheLidStops) {
    LiveEffectClock clock(C::vacuum, 0);
    clock.now = 0;
    clock.pose(0);
    clock.now = 0.01;
    float shown = clock.pose(0.8f);
    EXPECT_LT(shown, 0.8f);
    for (int i = 2; i < 100; ++i) {
        clock.now = i * 0.01;
        const float next = clock.pose(0.8f);
        EXPECT_GE(next, shown);
        shown = next;
    }
    EXPECT_NEAR(shown, 0.8f, 5e-4);
}

TEST(LiveEffectClockTest, BlastDoorStrokesPlayInPhysicalTime) {
    LiveEffectClock clock(C::starWars, 0);
    clock.now = 0;
    clock.pose(0);
    clock.now = 0.1;
    // The lid reaches 0.65 during this frame: the first door stroke began when it crossed 0.6
    // and has not yet caught up with the lid.
    EXPECT_EQ(clock.pose(0.65f), 0.65f);
    // Progress rose from 0 to 0.65 in 0.1 s, so 0.6 was crossed 0.05 / 0.65 * 0.1, about 0.0077 s,
    // before the frame's end. Half the stroke's 0.22 s counted from that crossing lands midway
    // between 0.6 and 0.8, at 0.7.
    const double back = (0.65 - 0.6) / 0.65 * 0.1;
    clock.now = 0.1 + 0.11 - back;
    EXPECT_NEAR(clock.pose(0.65f), 0.7f, 1e-5);
    clock.now = 1.0;
    EXPECT_FLOAT_EQ(clock.pose(0.65f), 0.8f);

    // Held at 0.95, the second stroke plays from 0.82 to 1 over 0.19 s.
    clock.now = 1.1;
    const float second = clock.pose(0.95f);
    // The pose is the larger of lid and stroke. The second stroke has just begun and would still
    // lie below 0.95, so the lid sets the lower bound.
    EXPECT_GE(second, 0.95f);
    clock.now = 1.1 + 0.19;
    EXPECT_FLOAT_EQ(clock.pose(0.95f), 1.0f);
}

TEST(LiveEffectClockTest, ReturnScalesShownUnlessAttached) {
    // Flowing: at the start of the return the shown value scales with the progress.
    LiveEffectClock flood(C::flood, 0);
    flood.now = 0;
    flood.pose(0.8f);
    flood.now = 0.1;
    // The return starts from progress 0.8 with 0.8 shown, so at 0.4 the weight is 0.4 / 0.8 = 0.5,
    // and at 0.2 it is 0.25.
    EXPECT_FLOAT_EQ(flood.pose(0.4f), 0.5f * 0.8f);
    EXPECT_FLOAT_EQ(flood.liveWeight(), 0.5f);
    flood.now = 0.2;
    EXPECT_FLOAT_EQ(flood.pose(0.2f), 0.25f * 0.8f);

    LiveEffectClock stroke(C::crt, 0);
    stroke.now = 0;
    stroke.pose(0);
    stroke.now = 0.05;
    stroke.pose(0.8f);  // stroke running: shown ahead of the lid
    stroke.now = 2.0;
    const float full = stroke.pose(0.8f);
    EXPECT_EQ(full, 1.0f);
    stroke.now = 2.1;
    // The finished stroke showed 1.0 at progress 0.8, so halving the progress halves the shown
    // value to 0.5 instead of letting it jump down to 0.4.
    EXPECT_FLOAT_EQ(stroke.pose(0.4f), 0.5f);

    LiveEffectClock duo(C::duo, 0);
    duo.now = 0;
    duo.pose(0.8f);
    duo.now = 0.1;
    EXPECT_EQ(duo.pose(0.3f), 0.3f);

    // Rewinding marks a return even while the progress holds.
    LiveEffectClock rewinding(C::flood, 0);
    rewinding.now = 0;
    rewinding.pose(0.6f);
    rewinding.rewinding = true;
    rewinding.now = 0.1;
    rewinding.pose(0.6f);
    ASSERT_TRUE(rewinding.returnOrigin().has_value());
    EXPECT_EQ(rewinding.returnOrigin()->demand, 0.6f);

    // Rising again ends the return.
    rewinding.rewinding = false;
    rewinding.now = 0.2;
    rewinding.pose(0.7f);
    EXPECT_FALSE(rewinding.returnOrigin().has_value());
}

TEST(LiveEffectClockTest, BricksPoseIsTheProgress) {
    LiveEffectClock clock(C::bricksV2, 0);
    clock.now = 0;
    EXPECT_EQ(clock.pose(0.5f), 0.5f);
    // First step: phase = (demand − t) / 0.137 clamped.
    EXPECT_EQ(clock.brickPhases()[0], 1.0f);
    // Brick 100 sits at 100 / 256 = 0.390625, so its phase is 0.109375 / 0.137, about 0.80. Brick
    // 0 would exceed 1 and is clamped, while brick 200, at 0.78, lies ahead of the progress and
    // stays at 0.
    EXPECT_FLOAT_EQ(clock.brickPhases()[100], std::clamp((0.5f - 100 / 256.0f) / 0.137f, 0.0f, 1.0f));
    EXPECT_EQ(clock.brickPhases()[200], 0.0f);

    // Holding: started bricks keep falling at 1 / 0.32 per second.
    clock.now = 0.032;
    clock.pose(0.5f);
    // Adds 0.032 / 0.32 = 0.1, which takes brick 100 to about 0.90. Brick 200 has not started, so
    // holding does not move it.
    const float expected = std::min(std::clamp((0.5f - 100 / 256.0f) / 0.137f, 0.0f, 1.0f) + 0.032f / 0.32f, 1.0f);
    EXPECT_NEAR(clock.brickPhases()[100], expected, 1e-6);
    EXPECT_EQ(clock.brickPhases()[200], 0.0f);

    // Returning: draws the progress, and phases fall toward 0 at progress 0.
    clock.now = 0.1;
    EXPECT_EQ(clock.pose(0.25f), 0.25f);
    clock.now = 0.2;
    clock.pose(0);
    for (float phase : clock.brickPhases()) EXPECT_EQ(phase, 0.0f);
}

TEST(LiveEffectClockTest, ReachAndCross) {
    LiveEffectClock clock(C::duo, 0);
    const std::vector<float> stops{0.3f, 0.6f};
    clock.now = 0;
    clock.pose(0.2f);
    EXPECT_EQ(clock.reach(0.2f, stops, 2.0), 0.2f);  // below the first stop
    EXPECT_FALSE(clock.cross(0.5f, 0.2f, 2.0));

    // Sets the start of the feed interval by hand: from 0.2 at 0 s to 0.4 at 0.1 s, the stop at
    // 0.3 lies halfway, at 0.05 s.
    clock.lastFeed = LiveEffectClock::Feed{0.2f, 0};
    clock.now = 0.1;
    clock.pose(0.4f);
    // 0.3 was crossed half-way through the last feed interval: 0.05 s ago.
    const float q = clock.reach(0.4f, stops, 2.0);
    // Here 0.3 + 0.05 / 2 = 0.325 is still behind the progress, so the difference is cut to 0 and
    // the result is 0.4. Reach adds to the progress and does not pull it back.
    EXPECT_FLOAT_EQ(q, 0.4f + std::max(std::min(0.3f + float(0.05 / 2.0), 0.6f) - 0.4f, 0.0f));

    // The crossing time stays fixed whatever the progress does.
    clock.now = 1.1;
    // Passing progress 0 shows that the crossing is remembered: 1.1 - 0.05 = 1.05 s have gone by
    // since.
    auto r = clock.cross(0.3f, 0.0f, 2.0);
    ASSERT_TRUE(r);
    EXPECT_NEAR(*r, 1.05, 1e-6);
    clock.pose(0.4f);
    // By now 0.3 + 1.05 / 2 = 0.825 would be past the next stop, so the result is held at 0.6.
    EXPECT_NEAR(clock.reach(0.4f, stops, 2.0), 0.6f, 1e-6);

    // Past the last stop: the progress unchanged; never above 1.
    EXPECT_EQ(clock.reach(0.9f, stops, 2.0), 0.9f);
    const std::vector<float> wide{0.1f, 1.0f};
    clock.now = 100;
    clock.pose(0.95f);
    EXPECT_LE(clock.reach(0.95f, wide, 0.1), 1.0f);
}

// With no feed to interpolate, the crossing is estimated from how far the progress is past the
// mark: (0.75 - 0.5) * 2 = 0.5 s ago, at time 2.5. Later calls keep that time, so at 4 the answer
// is 1.5 even though progress 0.1 is below the mark.
TEST(LiveEffectClockTest, CrossWithoutFeedUsesDuration) {
    LiveEffectClock clock(C::duo, 0);
    clock.now = 3;
    auto r = clock.cross(0.5f, 0.75f, 2.0);
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(*r, 0.5);
    clock.now = 4;
    EXPECT_DOUBLE_EQ(*clock.cross(0.5f, 0.1f, 2.0), 1.5);
}

TEST(LiveEffectClockTest, LampsDecayWhenHeld) {
    LiveEffectClock clock(C::garland, 0);
    clock.now = 0;
    EXPECT_EQ(clock.lampAngles(0.3f), std::vector<float>(15, 0.0f));
    for (int i = 1; i <= 30; ++i) {
        clock.now = i / 60.0;
        clock.lampAngles(0.3f + 0.6f * float(i) / 30);
    }
    float before = 0;
    for (const auto& s : clock.lampState()) before += std::abs(s[0]) + std::abs(s[1]);
    EXPECT_GT(before, 0);
    // Holds for 370 frames, a little over 6 s, after the half-second rise that set the lamps
    // swinging. Both numbers kept per lamp have to die away, since both enter the sums.
    for (int i = 31; i <= 400; ++i) {
        clock.now = i / 60.0;
        clock.lampAngles(0.9f);
    }
    float after = 0;
    for (const auto& s : clock.lampState()) after += std::abs(s[0]) + std::abs(s[1]);
    EXPECT_LT(after, before * 0.01f);
    for (float a : clock.lampAngles(0.9f)) EXPECT_LE(std::abs(a), 0.23f);
}

TEST(LiveEffectClockTest, LampGapIsCapped) {
    LiveEffectClock a(C::garland, 0), b(C::garland, 0);
    a.now = b.now = 0;
    a.lampAngles(0);
    b.lampAngles(0);
    // A step of 0.12 s is exactly the cap, so clock a takes it uncut, while the 5 s of clock b are
    // cut to the same length.
    a.now = 0.12;
    b.now = 5.0;
    // A long gap only loses time: the step is 0.12 s, but the velocity divides by the capped dt too.
    EXPECT_EQ(a.lampAngles(0.5f), b.lampAngles(0.5f));
}

// The same second of motion drawn at different display rates ends in about the same state.
TEST(LiveEffectClockTest, MotionDoesNotDependOnTheDisplayRate) {
    struct Result {
        std::vector<float> lamps;
        std::array<float, 2> sway;
        std::vector<float> gel;
        float shown;
        float settled;
    };
    const CurtainDrape::Mode hem{0.9, 0.2, 0.05}, pleats{0.6, 0.3, 0.03};
    MeniscusRig meniscus{40, 6, 20, 2, 0.05, 1, std::vector<MeniscusRig::Point>(25, {1, 0.5, 0.5, 0.1})};
    // Runs one second at the given rate. Time is computed as i / hz instead of being summed, so
    // the three rates end at exactly 1.0 s. Progress reaches 1 at 0.5 s and is then held, which
    // covers both the rise and the settling.
    auto run = [&](int hz) {
        LiveEffectClock clock(C::vacuum, 0);
        Result out;
        const SlimeRig rig{meniscus};
        for (int i = 0; i <= hz; ++i) {
            const double t = double(i) / hz;
            clock.now = t;
            const float p = float(std::min(t / 0.5, 1.0));
            // The four calls share one clock and one now, so one motion must not use up the time
            // step of another.
            out.shown = clock.pose(p);
            out.lamps = clock.lampAngles(p);
            out.sway = clock.sway(p, hem, pleats);
            out.gel = clock.slimeSurface(p, rig);
        }
        out.settled = clock.settled();
        return out;
    };
    const Result base = run(60);
    for (int hz : {30, 144}) {
        SCOPED_TRACE(hz);
        const Result r = run(hz);
        EXPECT_NEAR(r.shown, base.shown, 1e-4);
        EXPECT_NEAR(r.settled, base.settled, 5e-4);
        // The lamp drive is sampled once per frame, so a coarse rate shifts the swing slightly.
        const float lampTolerance = hz == 30 ? 0.025f : 0.01f;
        for (int i = 0; i < 15; ++i) EXPECT_NEAR(r.lamps[i], base.lamps[i], lampTolerance);
        EXPECT_NEAR(r.sway[0], base.sway[0], 1e-4);
        EXPECT_NEAR(r.sway[1], base.sway[1], 1e-4);
        ASSERT_EQ(r.gel.size(), 25u);
        for (int i = 0; i < 25; ++i) EXPECT_NEAR(r.gel[i], base.gel[i], 2e-3);
    }
}

// Another kind of rig arriving in mid-motion must not break the surface. It still has 25 values,
// the number of points in the first rig and of ports in the second.
TEST(LiveEffectClockTest, SlimeSurfaceKeepsTheFirstRig) {
    LiveEffectClock clock(C::slime, 0);
    MeniscusRig meniscus{40, 6, 20, 2, 0.05, 1, std::vector<MeniscusRig::Point>(25, {1, 0.5, 0.5, 0.0})};
    GelRig gel{std::vector<GelRig::Port>(25, {1, 0.2, 0.5, 0.5}), 1.1, 5, 0.01, 1, 0.1, 5, std::nullopt};
    EXPECT_EQ(clock.slimeSurface(0.5f, SlimeRig{meniscus}).size(), 25u);
    clock.now = 0.1;
    EXPECT_EQ(clock.slimeSurface(0.5f, SlimeRig{gel}).size(), 25u);
}
