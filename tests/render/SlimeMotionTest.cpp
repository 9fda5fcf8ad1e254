/*
 * Checks the slime animation from JSON rig to drawn surface. Fixture JSON for a gel rig or a
 * meniscus rig is decoded by SlimeRig, and SlimePlayback turns it into 97 poses that can be
 * sampled between 0 and 1. The two simulations, ExtrudedGel and MeniscusMotion, are then driven
 * directly with a feed and a time in seconds, and SlimeMotion is run over either kind of rig. Both
 * models start empty with a surface height just above 1, and the height falls as the feed rises.
 * The fixtures have to stay valid, since nearly every test starts from them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

#include "render/SlimeMotion.h"
#include "render/SlimeRig.h"
#include "tests/support/TempDir.h"

using namespace snoozle;
using nlohmann::json;

namespace {

// Values vary from port to port, with inlet running from 2.0 to 4.4, so a mix-up between ports can
// change the result. There is no gallery key, so tests that need one add it themselves.
json gelJson() {
    json ports = json::array();
    for (int i = 0; i < 25; ++i)
        ports.push_back({{"inlet", 2.0 + 0.1 * i}, {"opening", 0.1 + 0.01 * i}, {"grip", 0.5}, {"contact", 0.4 + 0.01 * i}});
    return {{"ports", ports},     {"capacity", 1.1}, {"mobility", 20},  {"yieldSlope", 0.01},
            {"creep", 1},         {"adhesion", 0.1}, {"slipRate", 8}};
}

// The sine takes i in radians, which keeps relief within ±0.1, well inside the ±0.3 that the range
// cases below accept. Point 0 gets sin(0), so its relief is exactly 0.
json meniscusJson() {
    json points = json::array();
    for (int i = 0; i < 25; ++i)
        points.push_back({{"mass", 1.0 + 0.05 * i}, {"grip", 0.6}, {"contact", 0.5}, {"relief", 0.1 * std::sin(i)}});
    return {{"spring", 60},         {"damping", 8}, {"tension", 30}, {"viscosity", 3},
            {"peelDistance", 0.05}, {"gravity", 1}, {"points", points}};
}

// Goes through text, not the json object, so the parser is exercised as well as the range checks.
std::optional<SlimePlayback> load(const json& j) { return SlimePlayback::fromJSON(j.dump()); }

// The decode result is dereferenced unchecked and std::get throws on the other rig kind, so this
// works only while gelJson() is a valid gel rig.
GelRig gelRig() { return std::get<GelRig>(SlimeRig::decode(gelJson().dump())->value); }
MeniscusRig meniscusRig() { return std::get<MeniscusRig>(SlimeRig::decode(meniscusJson().dump())->value); }

}  // namespace

TEST(SlimeRigTest, KindAndRanges) {
    struct Case {
        const char* name;
        json rig;
        bool accepted;
    };
    // Each case edits its own fresh copy of the fixture, so one change cannot leak into the next
    // row.
    auto gel = [](auto change) {
        json j = gelJson();
        change(j);
        return j;
    };
    auto men = [](auto change) {
        json j = meniscusJson();
        change(j);
        return j;
    };
    // Limits are tested in pairs where possible: capacity 1.3 passes and 1.31 fails, relief -0.3
    // passes and 0.31 fails. Each rejected row breaks one thing only, so a wrong result points at
    // one rule.
    const Case cases[] = {
        {"gel", gelJson(), true},
        {"meniscus", meniscusJson(), true},
        {"ports win over meniscus keys", gel([](json& j) { j.update(meniscusJson()); j["ports"] = gelJson()["ports"]; }), true},
        {"meniscus without spring", men([](json& j) { j.erase("spring"); }), false},
        {"capacity 1.3", gel([](json& j) { j["capacity"] = 1.3; }), true},
        {"capacity 1.31", gel([](json& j) { j["capacity"] = 1.31; }), false},
        {"capacity as text", gel([](json& j) { j["capacity"] = "1.1"; }), false},
        {"creep 0", gel([](json& j) { j["creep"] = 0; }), true},
        {"24 ports", gel([](json& j) { j["ports"].erase(0); }), false},
        {"26 ports", gel([](json& j) { j["ports"].push_back(j["ports"][0]); }), false},
        {"port inlet 0.04", gel([](json& j) { j["ports"][3]["inlet"] = 0.04; }), false},
        {"port without grip", gel([](json& j) { j["ports"][3].erase("grip"); }), false},
        {"null gallery", gel([](json& j) { j["gallery"] = nullptr; }), true},
        {"gallery of 96", gel([](json& j) { j["gallery"] = json(std::vector<std::vector<float>>(96, std::vector<float>(79, 0.5f))); }), false},
        {"gallery pose of 78", gel([](json& j) {
             // The pose count is right at 97; only pose 5 is short, with 78 values, so the length
             // of the individual poses has to be checked too.
             auto g = std::vector<std::vector<float>>(97, std::vector<float>(79, 0.5f));
             g[5].pop_back();
             j["gallery"] = json(g);
         }), false},
        {"gallery value 1.05", gel([](json& j) {
             auto g = std::vector<std::vector<double>>(97, std::vector<double>(79, 0.5));
             g[5][3] = 1.05;
             j["gallery"] = json(g);
         }), false},
        {"gallery value 1.04", gel([](json& j) {
             // Doubles keep the boundary value exact in the text. As a float, 1.04 would be
             // written as a slightly different number.
             auto g = std::vector<std::vector<double>>(97, std::vector<double>(79, 0.5));
             g[5][3] = 1.04;
             j["gallery"] = json(g);
         }), true},
        {"gallery value huge", gel([](json& j) {
             auto g = std::vector<std::vector<double>>(97, std::vector<double>(79, 0.5));
             // 1e300 is a finite double but far beyond the largest float, about 3.4e38, so it has
             // to be refused even though poses store floats.
             g[5][3] = 1e300;
             j["gallery"] = json(g);
         }), false},
        {"relief -0.3", men([](json& j) { j["points"][0]["relief"] = -0.3; }), true},
        {"relief 0.31", men([](json& j) { j["points"][0]["relief"] = 0.31; }), false},
        {"26 points", men([](json& j) { j["points"].push_back(j["points"][0]); }), false},
        {"spring 1000", men([](json& j) { j["spring"] = 1000; }), true},
        {"gravity 0", men([](json& j) { j["gravity"] = 0; }), false},
        {"not an object", json::array(), false},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the name tells which row failed.
    for (const auto& c : cases) EXPECT_EQ(load(c.rig).has_value(), c.accepted) << c.name;
    // Truncated text has to give an empty result. An exception escaping from the parser would fail
    // the test.
    EXPECT_FALSE(SlimePlayback::fromJSON("{\"ports\":"));
    // The table only shows that a rig with both key sets loads; this shows which kind wins. The
    // assertion comes first because the next statement dereferences the result.
    ASSERT_TRUE(SlimeRig::decode(gel([](json& j) { j.update(meniscusJson()); j["ports"] = gelJson()["ports"]; }).dump()));
    EXPECT_TRUE(std::holds_alternative<GelRig>(
        SlimeRig::decode(gel([](json& j) { j.update(meniscusJson()); j["ports"] = gelJson()["ports"]; }).dump())->value));
}

TEST(SlimeRigTest, LoadsFromFile) {
    test::TempDir dir;
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before load() reads it.
    std::ofstream(dir.path() / "slime.json") << meniscusJson().dump();
    EXPECT_TRUE(SlimePlayback::load(dir.path() / "slime.json"));
    EXPECT_FALSE(SlimePlayback::load(dir.path() / "none.json"));
}

// With no gallery in the rig, the poses come from simulation. The first has to be the empty
// surface and the last has to agree, within 0.02, with a gel restored straight to feed 1.
TEST(SlimePlaybackTest, BakesWithoutGallery) {
    const auto playback = load(gelJson());
    ASSERT_TRUE(playback);
    ASSERT_EQ(playback->poses.size(), 97u);
    EXPECT_EQ(playback->poses[0], std::vector<float>(79, 1.035f));
    ExtrudedGel gel(gelRig());
    gel.advance(1, 3.6);  // first advance: restores by simulating 3.6 s from empty
    EXPECT_EQ(playback->poses[96].size(), 79u);
    for (int i = 0; i < 79; ++i) EXPECT_NEAR(playback->poses[96][i], gel.surfaceY()[i], 0.02) << i;

    const auto meniscus = load(meniscusJson());
    ASSERT_TRUE(meniscus);
    // A meniscus pose has 25 heights, one for each point, against 79 for a gel.
    EXPECT_EQ(meniscus->poses.size(), 97u);
    EXPECT_EQ(meniscus->poses[0].size(), 25u);
}

TEST(SlimePlaybackTest, GalleryAndSampling) {
    json j = gelJson();
    std::vector<std::vector<float>> gallery(97, std::vector<float>(79));
    for (int i = 0; i < 97; ++i)
        for (int k = 0; k < 79; ++k) gallery[i][k] = float(i) / 100;
    // Pose i holds i/100 throughout, so a sampled value tells which pose it came from: feed 0.5
    // lands on 0.5 × 96 = 48, with the value 0.48.
    j["gallery"] = gallery;
    const auto playback = load(j);
    ASSERT_TRUE(playback);
    EXPECT_EQ(playback->poses, gallery);
    EXPECT_EQ(playback->sample(0), gallery[0]);
    EXPECT_EQ(playback->sample(1), gallery[96]);
    EXPECT_EQ(playback->sample(0.5f), gallery[48]);
    EXPECT_EQ(playback->sample(2), gallery[96]);
    // Half a pose past the start blends pose 0 (0.00) and pose 1 (0.01) equally, giving 0.005.
    EXPECT_FLOAT_EQ(playback->sample(0.5f / 96)[0], 0.005f);

    // Poses of unequal length blend over the shorter one: (1 + 3) / 2 = 2 and (2 + 4) / 2 = 3, and
    // the third value is dropped.
    const std::vector<std::vector<float>> uneven{{1, 2, 3}, {3, 4}};
    EXPECT_EQ(SlimePlayback::sample(uneven, 0.5f), (std::vector<float>{2, 3}));
}

TEST(ExtrudedGelTest, InitialRestoreAndClamping) {
    ExtrudedGel gel(gelRig());
    EXPECT_EQ(gel.surfaceY(), std::vector<float>(79, 1.035f));
    gel.advance(0.5, 10);
    const auto first = gel.surfaceY();
    ExtrudedGel twin(gelRig());
    twin.advance(0.5, 0);
    // The first advance depends on the feed alone. Starting at time 10 or at time 0 gives the same
    // surface.
    EXPECT_EQ(first, twin.surfaceY());
    EXPECT_LT(first[0], 1.035f);
    // The 79 heights are three runs of 25 (0–24, 27–51 and 54–78) joined by two pairs. Each value
    // in a pair repeats its nearest neighbour, so 25 and 26 copy 24 and 27, and 52 and 53 copy 51
    // and 54.
    EXPECT_EQ(first[25], first[24]);
    EXPECT_EQ(first[26], first[27]);
    EXPECT_EQ(first[52], first[51]);
    EXPECT_EQ(first[53], first[54]);

    // 1.2 is treated as 1.
    ExtrudedGel over(gelRig()), one(gelRig());
    over.advance(1.2, 0);
    one.advance(1.0, 0);
    EXPECT_EQ(over.surfaceY(), one.surfaceY());

    // Same time and feed: nothing; same time, new feed: restore.
    gel.advance(0.5, 10);
    EXPECT_EQ(gel.surfaceY(), first);
    gel.advance(0.25, 10);
    ExtrudedGel quarter(gelRig());
    quarter.advance(0.25, 0);
    EXPECT_EQ(gel.surfaceY(), quarter.surfaceY());
}

TEST(ExtrudedGelTest, RestoresFromGallery) {
    GelRig rig = gelRig();
    rig.gallery = std::vector<std::vector<float>>(97, std::vector<float>(79, 0.2f));
    (*rig.gallery)[48][0] = 1.035f - 2.0f;  // above capacity: the bank is clamped
    ExtrudedGel gel(rig);
    gel.advance(0.5, 0);
    // The surface is the stored pose itself, not one recomputed from the clamped bank, which would
    // give 1.035 - 1.1 = -0.065 at index 0.
    EXPECT_EQ(gel.surfaceY(), (*rig.gallery)[48]);
    EXPECT_EQ(gel.bank()[0], rig.capacity);
    EXPECT_NEAR(gel.bank()[1], 1.035 - 0.2, 1e-6);
    EXPECT_LE(gel.fold()[1], gel.glass()[1]);
}

TEST(ExtrudedGelTest, LayerBoundsHoldEverySubstep) {
    ExtrudedGel gel(gelRig());
    const GelRig rig = gelRig();
    for (int i = 1; i <= 2000; ++i) {
        // The feed reaches 1 at step 800, about 3.3 s in, and is held for the other 1200 steps, so
        // the bounds are checked both while filling and at rest. Calling integrate() directly
        // exposes the state after each step.
        const double f = std::min(1.0, i / 800.0);
        gel.integrate(f, 1.0 / 240);
        for (int c = 0; c < 25; ++c) {
            ASSERT_LE(gel.bank()[c], rig.capacity + 1e-12);
            ASSERT_GE(gel.fold()[c], 0.0);
            ASSERT_LE(gel.fold()[c], gel.glass()[c] + 1e-12);
        }
    }
    double sum = 0;
    for (double b : gel.bank()) sum += b;
    // The ratio is 1, so the expected total is 25 × 1.1 = 27.5. As no bank may exceed the
    // capacity, this sum means that all of them are full.
    EXPECT_NEAR(sum, 25 * (1.07 / 1.07) * rig.capacity, 1e-6);
}

TEST(ExtrudedGelTest, ExtrudingPastTheRoomFillsToCapacity) {
    ExtrudedGel gel(gelRig());
    // The 25 banks hold 27.5 together, so a feed of 1000 cannot fit. Each has to stop at exactly
    // the capacity, hence EXPECT_EQ without a tolerance.
    gel.extrude(1000, 1.0 / 240);
    for (double b : gel.bank()) EXPECT_EQ(b, 1.1);

    // A tiny step cannot deliver much by pressure: the bracket search gives up at its cap
    // instead of doubling forever.
    ExtrudedGel slow(gelRig());
    slow.extrude(1.0, 1e-300);
    for (double b : slow.bank()) EXPECT_LE(b, 1.1);
    ExtrudedGel none(gelRig());
    none.extrude(1.0, 0);
    for (double b : none.bank()) EXPECT_EQ(b, 0.0);
}

TEST(MeniscusMotionTest, ResetAndSurface) {
    EXPECT_EQ(MeniscusMotion(meniscusRig()).surfaceY(), std::vector<float>(25, 1.029f));
    // At both ends sin(πf) is zero apart from rounding, so the relief of the points drops out and
    // all heights equal the base level.
    for (double f : {0.0, 1.0}) {
        MeniscusMotion m(meniscusRig());
        m.advance(f, 0);
        for (float v : m.surfaceY()) EXPECT_FLOAT_EQ(v, float(1.029 - MeniscusMotion::base(f))) << f;
    }
    // Feed above 1 is used unchanged.
    MeniscusMotion high(meniscusRig());
    high.advance(1.2, 0);
    // Above 1 the factor (1 - f) turns negative, here -0.2, so the level is 1.085 × (1.2 + 0.0648)
    // ≈ 1.3723. The relief term adds nothing, because point 0 has relief 0.
    EXPECT_NEAR(high.points()[0].level, 1.085 * (1.2 - 0.27 * 1.2 * -0.2) + meniscusRig().points[0].relief * std::sin(M_PI * 1.2), 1e-12);

    // Same time, new feed: unchanged.
    MeniscusMotion same(meniscusRig());
    same.advance(0.5, 0);
    const auto surface = same.surfaceY();
    // Unlike the gel, which rebuilds its state when the feed changes at an unchanged time, the
    // meniscus waits for time to pass.
    same.advance(0.7, 0);
    EXPECT_EQ(same.surfaceY(), surface);
}

// Rigs at the corners of the allowed ranges, filled over a second and held, at 60 and 144 frames a
// second: the surface stays in the range the shader draws (the empty level down to the full one, with
// a little slosh) and the points stay near the feed.
TEST(MeniscusMotionTest, RigsAtTheEdgesOfTheRangesStayInRange) {
    const float full = float(MeniscusMotion::empty - MeniscusMotion::base(1.0));
    // Six settings with two values each give 2^6 = 64 rigs, one bit for each setting. Corner 33
    // (binary 100001) has the high spring and peelDistance and the low value for the other four.
    for (int corner = 0; corner < 64; ++corner) {
        const auto pick = [&](int bit, double low, double high) { return (corner >> bit) & 1 ? high : low; };
        MeniscusRig rig = meniscusRig();
        rig.spring = pick(0, 0.1, 1000);
        rig.tension = pick(1, 0.1, 1000);
        rig.damping = pick(2, 0.1, 1000);
        rig.viscosity = pick(3, 0.1, 1000);
        rig.peelDistance = pick(5, 0.001, 0.3);
        for (auto& p : rig.points) {
            p.mass = pick(4, 0.3, 4);
            p.grip = 1;
        }
        for (int hz : {60, 144}) {
            SCOPED_TRACE(testing::Message() << "corner " << corner << " at " << hz << " Hz");
            MeniscusMotion m(rig);
            for (int i = 0; i <= 2 * hz; ++i) {
                // The feed starts at 0.02 and reaches 1 after 0.98 s; the rest of the two seconds
                // shows whether a stiff or weakly damped rig settles or runs away.
                m.advance(std::min(1.0, 0.02 + double(i) / hz), double(i) / hz);
                for (float v : m.surfaceY()) {
                    // A NaN fails both comparisons, so a simulation that breaks down numerically
                    // is caught here too.
                    ASSERT_TRUE(v >= full - 0.05f && v <= 1.04f) << v << " at frame " << i;
                }
                for (const auto& p : m.points()) ASSERT_LE(std::abs(p.level), 2.0) << "frame " << i;
            }
        }
    }
}

TEST(SlimeMotionTest, SameFillAtDifferentRates) {
    for (bool extrusion : {true, false}) {
        const SlimeRig rig = extrusion ? SlimeRig{gelRig()} : SlimeRig{meniscusRig()};
        auto run = [&](int hz) {
            SlimeMotion motion(rig);
            // Each rate ends at time 1 with feed 0.85, so the runs differ only in how the second
            // is divided: 31 calls at 30 Hz, 145 at 144 Hz.
            for (int i = 0; i <= hz; ++i) motion.advance(std::min(1.0, 0.05 + double(i) / hz * 0.8), double(i) / hz);
            return motion.surfaceY();
        };
        const auto base = run(60);
        for (int hz : {30, 144}) {
            const auto s = run(hz);
            ASSERT_EQ(s.size(), base.size());
            for (std::size_t i = 0; i < s.size(); ++i) EXPECT_NEAR(s[i], base[i], 3e-3) << extrusion << " " << hz << " " << i;
        }
    }
}
