#include "app/AppController.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/RefinementScene.h"
#include "tests/app/AppControllerFakes.h"
#include "tools/collection/AssetWriters.h"
#include "tests/app/AppTestSupport.h"

namespace snoozle {
namespace {

using test::ControllerHarness;
using test::mode;

constexpr double tick = 1.0 / 60;

double smoothstep(double x) { return x * x * (3 - 2 * x); }

struct PlayerFixture {
    ControllerHarness h;
    AppController* c = nullptr;

    PlayerFixture() {
        h.launch();
        c = h.controller.get();
        h.usage->events.clear();
    }
    // Advances the clock by `seconds` in player ticks.
    void run(double seconds, double step = tick) {
        const int ticks = static_cast<int>(std::lround(seconds / step));
        for (int i = 0; i < ticks; ++i) {
            h.clock += step;
            h.controllerTimers.fire();
        }
    }
    double progress() const { return c->ui().playback()->progress; }
    bool key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QKeyEvent event(QEvent::KeyPress, code, modifiers);
        return c->handlePlayerKey(event);
    }
};

TEST(SamplePlayerTest, OpeningStartsAtZeroWithHalfABottomPause) {
    PlayerFixture f;
    f.c->openPlayer(mode("Origami"));
    const auto& playback = f.c->ui().playback();
    ASSERT_TRUE(playback);
    EXPECT_EQ(*playback, SamplePlayback(mode("Origami"), 0, true, false));
    EXPECT_EQ(f.h.usage->events, (std::vector<std::pair<std::string, std::string>>{{"player_open", "Origami"}}));
    EXPECT_EQ(f.h.preview->currentStyle.rawValue(), "Origami");
    EXPECT_EQ(f.h.preview->progress, 0);
    EXPECT_TRUE(f.c->hasPlayerTimer());
    ASSERT_EQ(f.h.controllerTimers.liveCount(), 1);
    EXPECT_DOUBLE_EQ(f.h.controllerTimers.entries.back()->interval, 1.0 / 60);
    EXPECT_EQ(f.c->playerHold(), test::style("Origami").previewTiming().bottomHold * 0.5);

    // "Off" opens nothing.
    f.c->closePlayer();
    f.c->openPlayer(EffectMode::off());
    EXPECT_FALSE(f.c->ui().playback());
    EXPECT_FALSE(f.c->hasPlayerTimer());
}

TEST(SamplePlayerTest, TheSweepFollowsThePreviewTiming) {
    PlayerFixture f;
    const FoldStyle played = test::style("Origami");
    ASSERT_EQ(played.previewTiming(), (PreviewTiming{3.6, 1.0, 0.6}));
    f.c->openPlayer(EffectMode(played));

    // Ticks for 10 s, noting when the progress leaves and reaches its ends and where it stands
    // 1.8 s (half a sweep) after each departure.
    std::vector<std::pair<double, double>> edges;  // (time since opening, the end left or reached)
    std::vector<double> halfway;
    std::optional<double> halfwayAt;
    double previous = 0;
    double elapsed = 0;
    for (int i = 0; i < 600; ++i) {
        f.run(tick);
        elapsed += tick;
        const double p = f.progress();
        EXPECT_NEAR(f.h.preview->currentTarget, p, 1e-6);
        if ((previous == 0 || previous == 1) && p != previous) {
            edges.emplace_back(elapsed, previous);
            halfwayAt = elapsed + 1.8;
        }
        if (p != previous && (p == 0 || p == 1)) edges.emplace_back(elapsed, p);
        if (halfwayAt && elapsed >= *halfwayAt - 1e-9) {
            halfway.push_back(p);
            halfwayAt.reset();
        }
        previous = p;
    }
    // Half the bottom pause, up over 3.6 s, 1 s at the top, down over 3.6 s, 0.6 s at the bottom;
    // each stretch may end a few ticks late (a pause ends on the tick after it ran out).
    const std::vector<std::pair<double, double>> expected = {
        {0.3, 0}, {3.6, 1}, {1.0, 1}, {3.6, 0}, {0.6, 0}};
    ASSERT_EQ(edges.size(), expected.size());
    double last = 0;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(edges[i].first - last, expected[i].first, 4 * tick);
        EXPECT_EQ(edges[i].second, expected[i].second);
        last = edges[i].first;
    }
    // The sweep is eased: half-way in time is half-way in progress.
    ASSERT_EQ(halfway.size(), 2u);
    EXPECT_NEAR(halfway[0], 0.5, 0.02);
    EXPECT_NEAR(halfway[1], 0.5, 0.02);
}

TEST(SamplePlayerTest, AStalledTickMovesAtMostATenthOfASecond) {
    PlayerFixture f;
    f.c->openPlayer(mode("Origami"));
    f.run(0.5);  // past the first pause
    const double phase = f.c->playerPhase();
    f.h.clock += 2;
    f.h.controllerTimers.fire();
    EXPECT_NEAR(f.c->playerPhase() - phase, 0.1 / 3.6, 1e-9);
}

TEST(SamplePlayerTest, PausingKeepsTheProgress) {
    PlayerFixture f;
    f.c->openPlayer(mode("Origami"));
    f.run(1.5);
    const double before = f.progress();
    f.c->togglePlayback();
    EXPECT_FALSE(f.c->ui().playback()->isPlaying);
    f.run(10, 0.5);
    EXPECT_EQ(f.progress(), before);
    f.h.clock += 30;  // the resumed clock measures from the toggle
    f.c->togglePlayback();
    f.run(tick);
    EXPECT_NEAR(f.progress(), before, 0.01);
    EXPECT_GT(f.progress(), before);
}

TEST(SamplePlayerTest, SetProgressInvertsTheSmoothstep) {
    PlayerFixture f;
    f.c->openPlayer(mode("Origami"));
    for (double p : {0.0, 0.02, 0.25, 0.5, 0.8, 0.999, 1.0}) {
        SCOPED_TRACE(p);
        f.c->setPlayerProgress(p, false);
        EXPECT_NEAR(smoothstep(f.c->playerPhase()), p, 1e-12);
        EXPECT_EQ(f.progress(), p);
    }
    // Limited to 0 ... 1.
    f.c->setPlayerProgress(-3, false);
    EXPECT_EQ(f.progress(), 0);
    EXPECT_NEAR(f.c->playerPhase(), 0, 1e-12);
    f.c->setPlayerProgress(7, false);
    EXPECT_EQ(f.progress(), 1);
    EXPECT_NEAR(f.c->playerPhase(), 1, 1e-12);
}

TEST(SamplePlayerTest, ReleasingAScrubResumesFromThereWithoutAPause) {
    PlayerFixture f;
    f.c->openPlayer(mode("Origami"));
    f.run(1.0);
    f.c->scrub(0.3, false);
    EXPECT_TRUE(f.c->ui().playback()->isScrubbing);
    f.run(1.0);  // the sweep waits for the drag
    EXPECT_EQ(f.progress(), 0.3);
    f.c->scrub(0.5, true);
    EXPECT_FALSE(f.c->ui().playback()->isScrubbing);
    EXPECT_EQ(f.c->playerHold(), 0);
    f.run(tick);
    // Upward, from 0.5, at once.
    EXPECT_GT(f.progress(), 0.5);
    EXPECT_NEAR(f.progress(), 0.5, 0.01);
    EXPECT_EQ(f.c->playerDirection(), 1);
}

TEST(SamplePlayerTest, CurtainsJumpOnAClickAndEaseWhileDragging) {
    struct Case {
        const char* style;
        bool continuingDrag;
        bool jumps;
    };
    const std::vector<Case> cases = {
        {"Curtains V3", false, true},
        {"Curtains V3", true, false},
        {"Origami", false, false},
        {"Origami", true, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.style) + (row.continuingDrag ? " drag" : " click"));
        PlayerFixture f;
        // "Curtains V3" is never parsed from a name; the preview may still be asked to play it.
        const FoldStyle played = std::string(row.style) == "Curtains V3"
                                     ? FoldStyle(FoldStyle::Case::curtainsV3)
                                     : test::style(row.style);
        f.c->openPlayer(EffectMode(played));
        ASSERT_EQ(f.h.preview->currentStyle.rawValue(), row.style);
        f.h.preview->paused = true;
        const int resumes = f.h.preview->resumes;
        f.c->setPlayerProgress(0.6, row.continuingDrag);
        EXPECT_FLOAT_EQ(f.h.preview->currentTarget, 0.6f);
        EXPECT_EQ(f.h.preview->progress, row.jumps ? 0.6f : 0.0f);
        EXPECT_FALSE(f.h.preview->paused);
        EXPECT_EQ(f.h.preview->resumes, resumes + (row.jumps ? 0 : 1));
    }
}

TEST(SamplePlayerTest, Keys) {
    PlayerFixture f;
    EXPECT_FALSE(f.key(Qt::Key_Space));  // no player

    f.c->openPlayer(mode("Origami"));
    EXPECT_TRUE(f.key(Qt::Key_Space));
    EXPECT_FALSE(f.c->ui().playback()->isPlaying);
    EXPECT_TRUE(f.key(Qt::Key_Space));
    EXPECT_TRUE(f.c->ui().playback()->isPlaying);

    struct ArrowCase {
        double from;
        int key;
        double to;
    };
    for (const auto& row : std::vector<ArrowCase>{{0.02, Qt::Key_Left, 0},
                                                  {0.97, Qt::Key_Right, 1},
                                                  {0.5, Qt::Key_Left, 0.45},
                                                  {0.5, Qt::Key_Right, 0.55}}) {
        f.c->setPlayerProgress(row.from, false);
        EXPECT_TRUE(f.key(row.key));
        EXPECT_NEAR(f.progress(), row.to, 1e-12);
        EXPECT_FALSE(f.c->ui().playback()->isScrubbing);
    }

    // R restarts, with or without modifiers.
    f.c->setPlayerProgress(0.7, false);
    EXPECT_TRUE(f.key(Qt::Key_R, Qt::ControlModifier));
    EXPECT_EQ(f.progress(), 0);
    EXPECT_EQ(f.c->playerDirection(), 1);
    EXPECT_EQ(f.c->playerHold(), 0);

    EXPECT_FALSE(f.key(Qt::Key_Q));
    EXPECT_FALSE(f.key(Qt::Key_1));

    EXPECT_TRUE(f.key(Qt::Key_Escape));
    EXPECT_FALSE(f.c->ui().playback());
    EXPECT_FALSE(f.key(Qt::Key_Escape));
}

TEST(SamplePlayerTest, ClosingStopsTheClockAndHandsThePreviewBack) {
    PlayerFixture f;
    f.c->setEffectMode(mode("Frozen V2"));
    f.c->openPlayer(mode("Origami"));
    f.run(1);
    f.c->closePlayer();
    EXPECT_FALSE(f.c->ui().playback());
    EXPECT_FALSE(f.c->hasPlayerTimer());
    EXPECT_EQ(f.h.controllerTimers.liveCount(), 0);
    EXPECT_EQ(f.h.preview->currentStyle.rawValue(), "Frozen V2");
    EXPECT_FLOAT_EQ(f.h.preview->currentTarget, 0.5f);

    // Operations without a player do nothing.
    f.c->togglePlayback();
    f.c->restartPlayback();
    f.c->scrub(0.4, true);
    f.c->startSorting();
    f.c->fileNumbers(0);
    f.c->selectNumbers(std::nullopt);
    EXPECT_FALSE(f.c->ui().playback());
}

TEST(SamplePlayerTest, ReplayPreviewPlaysTheInspectedModeElseTheSelectedOne) {
    PlayerFixture f;
    f.c->ui().setInspected(mode("Curtains"));
    f.c->replayPreview();
    EXPECT_EQ(f.c->ui().playback()->mode, mode("Curtains"));
    f.c->ui().setInspected(std::nullopt);
    f.c->replayPreview();  // replaces the open player
    EXPECT_EQ(f.c->ui().playback()->mode, f.c->ui().selectedMode());
    EXPECT_EQ(f.h.controllerTimers.liveCount(), 1);
}

TEST(SamplePlayerTest, SortingStaysInertWithoutTheScene) {
    PlayerFixture f;
    f.c->openPlayer(mode("Origami"));
    const auto before = *f.c->ui().playback();
    f.c->startSorting();
    f.c->selectNumbers(std::vector<std::array<float, 2>>{{0.1f, 0.2f}});
    f.c->fileNumbers(2);
    EXPECT_EQ(*f.c->ui().playback(), before);
}

// A player on the number-sorting style, whose preview engine holds a scene of two groups: the
// first found at 0.1, fenced at 0.2, filed in bin 1; the second found at 0.6, in bin 0.
struct SortingFixture : PlayerFixture {
    RefinementScene scene;
    SortingFixture() {
        RefinementLayout layout;
        layout.aspect = 1.6f;
        layout.duration = 20;
        layout.idleDuration = 4;
        layout.phosphors = {0.5f, 2};
        layout.bins = {{0.0f, 0.8f, 0.5f, 1.0f}, {0.5f, 0.8f, 1.0f, 1.0f}};
        layout.sorts = {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 1, {{0.2f, 0.2f}, {0.3f, 0.2f}}},
                        {0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 0, {{0.6f, 0.4f}}}};
        auto read = RefinementLayout::decode(collection::layoutJson(layout));
        EXPECT_TRUE(read && read->isValid());
        scene.layout = *read;
        h.preview->scene = &scene;
        c->openPlayer(EffectMode(FoldStyle(FoldStyle::Case::severance)));
    }
    const RefinementSession& session() const { return *c->ui().playback()->refinement; }
};

TEST(SamplePlayerTest, SortingRunsThroughFindingChoosingAndFiling) {
    using Step = RefinementSession::Step;
    SortingFixture f;
    f.c->startSorting();
    ASSERT_TRUE(f.c->ui().playback()->refinement);
    EXPECT_EQ(f.session(), (RefinementSession{Step::finding, 0, 0.1f, false}));
    EXPECT_FALSE(f.c->ui().playback()->isPlaying);
    EXPECT_FLOAT_EQ(float(f.progress()), 0.1f);
    EXPECT_FLOAT_EQ(f.h.preview->progress, 0.1f);
    EXPECT_TRUE(f.h.preview->sortingNumbers);

    f.c->fileNumbers(1);  // not choosing yet: unchanged
    EXPECT_EQ(f.session(), (RefinementSession{Step::finding, 0, 0.1f, false}));
    f.c->selectNumbers(std::vector<std::array<float, 2>>{{0.9f, 0.1f}});  // misses the group
    EXPECT_EQ(f.session(), (RefinementSession{Step::finding, 0, 0.1f, true}));
    f.c->selectNumbers(std::vector<std::array<float, 2>>{{0.2f, 0.2f}});
    EXPECT_EQ(f.session(), (RefinementSession{Step::choosing, 0, 0.2f, false}));
    f.c->selectNumbers(std::nullopt);  // not finding: unchanged
    EXPECT_EQ(f.session().step, Step::choosing);
    f.c->fileNumbers(0);  // the wrong bin
    EXPECT_EQ(f.session(), (RefinementSession{Step::choosing, 0, 0.2f, true}));
    f.c->fileNumbers(1);
    EXPECT_EQ(f.session(), (RefinementSession{Step::filing, 0, 0.2f, false}));

    // The clock moves a filing run on (and never the sweep) until the next group is to be found.
    f.run(30);
    EXPECT_EQ(f.session(), (RefinementSession{Step::finding, 1, 0.6f, false}));
    EXPECT_FLOAT_EQ(float(f.progress()), 0.6f);
    f.c->selectNumbers(std::nullopt);  // no stroke takes the group as marked
    f.c->fileNumbers(0);
    f.run(30);
    EXPECT_EQ(f.session(), (RefinementSession{Step::complete, 1, 1.0f, false}));
}

TEST(SamplePlayerTest, SortingKeys) {
    using Step = RefinementSession::Step;
    SortingFixture f;
    f.c->startSorting();
    // The ordinary player's keys do nothing during a run, and a held Control, Alt or Meta key
    // takes the key from the run.
    for (const int key : {int(Qt::Key_Space), int(Qt::Key_R), int(Qt::Key_Left), int(Qt::Key_Right), int(Qt::Key_A)})
        EXPECT_FALSE(f.key(key)) << key;
    EXPECT_FALSE(f.key(Qt::Key_Return, Qt::ControlModifier));
    EXPECT_EQ(f.session(), (RefinementSession{Step::finding, 0, 0.1f, false}));
    EXPECT_TRUE(f.key(Qt::Key_1));  // a dial number outside choosing is used and changes nothing
    EXPECT_EQ(f.session(), (RefinementSession{Step::finding, 0, 0.1f, false}));
    EXPECT_TRUE(f.key(Qt::Key_Return));
    EXPECT_EQ(f.session().step, Step::choosing);
    EXPECT_FALSE(f.key(Qt::Key_Return));  // Return only selects while finding
    EXPECT_FALSE(f.key(Qt::Key_0));
    EXPECT_FALSE(f.key(Qt::Key_3));  // past the scene's two bins
    EXPECT_TRUE(f.key(Qt::Key_1));   // the wrong dial
    EXPECT_TRUE(f.session().missed);
    EXPECT_TRUE(f.key(Qt::Key_2));
    EXPECT_EQ(f.session().step, Step::filing);
    EXPECT_TRUE(f.key(Qt::Key_Escape));
    EXPECT_FALSE(f.c->ui().playback());
    EXPECT_FALSE(f.h.preview->sortingNumbers);
}

TEST(SamplePlayerTest, SortingNeedsTheSortingStyleAndItsScene) {
    SortingFixture f;
    f.h.preview->scene = nullptr;
    f.c->startSorting();
    EXPECT_FALSE(f.c->ui().playback()->refinement);
    f.h.preview->scene = &f.scene;
    f.c->openPlayer(mode("Origami"));
    f.c->startSorting();
    EXPECT_FALSE(f.c->ui().playback()->refinement);
}

}  // namespace
}  // namespace snoozle
