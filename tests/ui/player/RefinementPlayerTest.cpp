// The number-sorting player: its rules (instruction, the fit into layout space, the lasso's
// points, dials) and the view in Qt Quick on the test display over the real model, actions bridge
// and player set-up, with a preview whose engine holds a sorting scene.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>

#include <cmath>

#include <filesystem>

#include "app/SamplePlayerSetup.h"
#include "effects/RefinementScene.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/window/WindowTestSupport.h"
#include "ui/player/PlayerContext.h"
#include "ui/player/RefinementField.h"
#include "ui/player/RefinementRules.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;
using ui::SortingState;
using Step = SortingState::Step;

// Checks the sorting rules as plain functions and then the same behaviour through a real window.
// The rule tests build a SortingState with this helper: two dials along the bottom, with set 0
// belonging in dial 1 and set 1 in dial 0. The window tests use a scene laid out the same way,
// feed playbacks to the model, send mouse events or accessible actions to the field, and compare
// the calls the harness recorded. The step of the run decides what a stroke means: a lasso while
// finding, a dial pick while choosing, nothing afterwards.
SortingState state(Step step, bool missed = false, int index = 0) {
    SortingState s;
    s.aspect = 1.6f;
    s.bins = {{0.0f, 0.8f, 0.5f, 1.0f}, {0.5f, 0.8f, 1.0f, 1.0f}};
    s.sortBins = {1, 0};
    s.step = step;
    s.index = index;
    s.missed = missed;
    return s;
}

TEST(RefinementRulesTest, InstructionPerStep) {
    struct Case { Step step; bool missed; int index; const char* text; };
    // The dial named is sortBins[index] counted from 1 and padded to two digits: index 0 gives bin
    // 1 and "02", index 1 gives bin 0 and "01". While filing, a miss does not alter the text.
    for (const Case& c : {
             Case{Step::finding, false, 0, "Circle the enlarged numbers or click one to select the set."},
             Case{Step::finding, true, 0, "Draw a closer loop around the enlarged numbers."},
             Case{Step::choosing, false, 0, "Click dial 02 to file this set."},
             Case{Step::choosing, true, 0, "That set belongs on dial 02. Try again."},
             Case{Step::choosing, false, 1, "Click dial 01 to file this set."},
             Case{Step::filing, true, 0, "Filing numbers…"},
             Case{Step::complete, false, 1, "Both sets filed."},
         }) {
        EXPECT_EQ(ui::RefinementRules::instruction(state(c.step, c.missed, c.index)).toStdString(), c.text);
    }
    SortingState many = state(Step::choosing);
    // Bin 11 becomes "12" although the state holds only two dials, so the text depends on sortBins
    // and not on a lookup in bins.
    many.sortBins = {11};
    EXPECT_EQ(ui::RefinementRules::instruction(many), QStringLiteral("Click dial 12 to file this set."));
}

TEST(RefinementRulesTest, FieldPointsMapIntoTheFittedScene) {
    struct Case { QPointF point; QSizeF size; float aspect; float x, y; };
    // A coordinate is its distance from the middle, as a share of the view, divided by the scale,
    // plus 0.5. At 1600 × 900 the scene is 1440 wide with 80 free on each side, so x = 80 maps to
    // 0 and x = 1520 to 1. At 1000 × 1000 it is 625 high, so y = 812.5 maps to 1. Points beside
    // the scene are not clamped: x = 0 gives about -0.056.
    for (const Case& c : {
             // Wider than the scene: sx = 0.9, the scene spans the full height.
             Case{{800, 450}, {1600, 900}, 1.6f, 0.5f, 0.5f},
             Case{{80, 0}, {1600, 900}, 1.6f, 0.0f, 0.0f},
             Case{{1520, 900}, {1600, 900}, 1.6f, 1.0f, 1.0f},
             Case{{0, 450}, {1600, 900}, 1.6f, -0.5f / 0.9f + 0.5f, 0.5f},
             // Narrower: the scene spans the full width, sy = 0.625.
             Case{{0, 200}, {1000, 1000}, 1.6f, 0.0f, 0.5f - 0.3f / 0.625f},
             Case{{500, 812.5}, {1000, 1000}, 1.6f, 0.5f, 1.0f},
         }) {
        const auto at = ui::RefinementRules::toLayout(c.point, c.size, c.aspect);
        // Fatal, because the lines below dereference the optional.
        ASSERT_TRUE(at);
        EXPECT_NEAR((*at)[0], c.x, 1e-6) << c.point.x() << "," << c.point.y();
        EXPECT_NEAR((*at)[1], c.y, 1e-6) << c.point.x() << "," << c.point.y();
    }
    // A width of zero or a negative height leaves nothing to divide by, so there is no layout
    // point.
    EXPECT_FALSE(ui::RefinementRules::toLayout({1, 1}, {0, 900}, 1.6f));
    EXPECT_FALSE(ui::RefinementRules::toLayout({1, 1}, {900, -1}, 1.6f));
}

TEST(RefinementRulesTest, LassoPointsAndDials) {
    using ui::RefinementRules::recordsPoint;
    // The first point of a lasso has no predecessor and is recorded wherever it lies.
    EXPECT_TRUE(recordsPoint({}, {5, 5}));
    const std::vector<QPointF> fence{{0, 0}, {10, 10}};
    // The distance must be greater than 2, not equal to it. The diagonal step below is √(1.2² +
    // 1.2²) ≈ 1.7.
    EXPECT_FALSE(recordsPoint(fence, {12, 10}));          // exactly 2 pt
    EXPECT_FALSE(recordsPoint(fence, {11.2, 11.2}));      // 1.7 pt
    EXPECT_TRUE(recordsPoint(fence, {12.01, 10}));
    EXPECT_TRUE(recordsPoint(fence, {0.5, 0}));           // near the first point: only the last counts

    using ui::RefinementRules::binAt;
    const SortingState s = state(Step::choosing);
    // Dial 0 covers x 0 to 0.5 and dial 1 x 0.5 to 1, both with y 0.8 to 1. Edges count as inside,
    // so (0.5, 0.8) lies in both dials and (1, 1) is still in dial 1.
    EXPECT_EQ(binAt(s, {0.25f, 0.9f}), 0);
    EXPECT_EQ(binAt(s, {0.5f, 0.8f}), 0);  // a shared edge: the first dial
    EXPECT_EQ(binAt(s, {1.0f, 1.0f}), 1);
    EXPECT_EQ(binAt(s, {0.5f, 0.79f}), std::nullopt);
    EXPECT_EQ(binAt(s, {1.01f, 0.9f}), std::nullopt);
    // Index 2 is past the two entries of sortBins, which must give no dial and not an out-of-range
    // read.
    EXPECT_EQ(ui::RefinementRules::currentBin(state(Step::choosing, false, 2)), std::nullopt);
}

TEST(RefinementRulesTest, StateTravelsAsAMap) {
    const SortingState s = state(Step::filing, true, 1);
    const auto back = SortingState::fromVariant(s.toVariant());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->aspect, s.aspect);
    EXPECT_EQ(back->bins, s.bins);
    EXPECT_EQ(back->sortBins, s.sortBins);
    EXPECT_EQ(back->step, s.step);
    EXPECT_EQ(back->index, 1);
    EXPECT_TRUE(back->missed);
    // An invalid variant yields no state, and below a single unknown step name rejects the whole
    // map, though its other entries are intact.
    EXPECT_FALSE(SortingState::fromVariant(QVariant()));
    QVariantMap broken = s.toVariant();
    broken[QStringLiteral("step")] = QStringLiteral("dancing");
    EXPECT_FALSE(SortingState::fromVariant(broken));
}

// A preview renderer whose engine holds the sorting scene (or none); it draws nothing.
class ScenePreview final : public PreviewRenderer {
public:
    // Not owned. The fixture points it at its own scene, and null stands for an engine without a
    // sorting scene.
    const RefinementScene* scene = nullptr;

    const RefinementScene* refinementScene() const override { return scene; }
    std::optional<std::unordered_set<EffectMode>> installedModes() const override { return std::nullopt; }
    FoldStyle style() const override { return FoldStyle::Case::severance; }
    void setStyle(const FoldStyle&) override {}
    float target() const override { return 0; }
    void setTarget(float) override {}
    void setProgressImmediately(float, bool) override {}
    bool hasDevice() const override { return false; }
    void setPreviewPicture(const QImage&) override {}
    bool isPaused() const override { return true; }
    void pause() override {}
    void resume(double) override {}
    void setFrameHandler(std::function<void(const QImage&)>) override {}
};

class RefinementPlayerTest : public ::testing::Test {
protected:
    RefinementScene scene;
    ScenePreview scenePreview;
    // Declared last and so destroyed first, before the preview and the scene that it reaches
    // through plain pointers.
    std::unique_ptr<test::WindowHarness> window;

    RefinementPlayerTest() {
        // Two dials along the bottom; set 0 belongs in dial 1, set 1 in dial 0.
        scene.layout.aspect = 1.6f;
        // Must agree with the dials in state(), since the window tests expect the same
        // instructions and dial numbers.
        scene.layout.bins = {{0.0f, 0.8f, 0.5f, 1.0f}, {0.5f, 0.8f, 1.0f, 1.0f}};
        scene.layout.sorts.resize(2);
        scene.layout.sorts[0].bin = 1;
        scene.layout.sorts[1].bin = 0;
        scenePreview.scene = &scene;
    }
    void TearDown() override {
        // The window goes while scene and preview still exist. The player context is shared
        // between tests, so its sorting source is cleared to keep one from reaching this fixture's
        // objects later.
        window.reset();
        ui::PlayerContext::shared().setSortingSource({});
    }

    static SamplePlayback sorting(RefinementSession::Step step, bool missed = false, int index = 0) {
        SamplePlayback playback(EffectMode(FoldStyle(FoldStyle::Case::severance)), 0.2, false);
        // The run travels inside an ordinary playback. Resetting this optional gives a playback of
        // the same style without a run.
        playback.refinement = RefinementSession{step, index, 0.2f, missed};
        return playback;
    }
    // A 1600 × 900 window whose field (1600 × 900 minus the bar, at the desktop's 16:10) shows a
    // 1.6 scene.
    void open(std::optional<SamplePlayback> playback, QSize size = QSize(1600, 900)) {
        window = std::make_unique<test::WindowHarness>(size);
        // Installed before the playback is set and the view is shown, so the first layout already
        // finds the scene.
        installSamplePlayer(window->model, &scenePreview);
        window->model.setPlayback(std::move(playback));
        ASSERT_NE(window->showMainView(), nullptr);
        window->settle();
    }
    // Null when the sorting player is not on screen, as qobject_cast passes null through.
    ui::RefinementField* field() const { return qobject_cast<ui::RefinementField*>(window->item("refinementField")); }
    // A point of the field, in layout space, as a window point.
    QPoint at(float x, float y) const {
        ui::RefinementField* f = field();
        // Plain scaling is enough because the field has the scene's own aspect of 1.6, which makes
        // the fit the identity. Rounding to whole pixels is why strokes are later compared within
        // one pixel.
        return f->mapToScene(QPointF(x * f->width(), y * f->height())).toPoint();
    }
    QString text(const char* name) const { return window->item(name)->property("text").toString(); }
    void press(QPoint p) { QTest::mousePress(&window->view, Qt::LeftButton, Qt::NoModifier, p); }
    void move(QPoint p) { QTest::mouseMove(&window->view, p); }
    void release(QPoint p) {
        QTest::mouseRelease(&window->view, Qt::LeftButton, Qt::NoModifier, p);
        // Only the release settles the window; presses and moves leave that to the test, so a
        // stroke can be inspected half way.
        window->settle();
    }
};

TEST_F(RefinementPlayerTest, ShownOnlyForARunWithItsScene) {
    using enum RefinementSession::Step;
    struct Case { const char* name; bool run, scene; };
    // Both the run and the scene are needed. With either missing, the automatic player takes the
    // place of the sorting one.
    for (const Case& c : {Case{"a run over the scene", true, true}, Case{"no scene", true, false},
                          Case{"no run", false, true}}) {
        scenePreview.scene = c.scene ? &scene : nullptr;
        SamplePlayback playback = sorting(finding);
        if (!c.run) playback.refinement.reset();
        open(playback);
        EXPECT_EQ(window->item("refinementPlayer") != nullptr, c.run && c.scene) << c.name;
        EXPECT_EQ(window->item("automaticPlayer") != nullptr, !(c.run && c.scene)) << c.name;
    }
    // The run starting and ending switches the body.
    scenePreview.scene = &scene;
    open(sorting(finding));
    // From here the window stays open, so the body has to switch on a model change alone, first to
    // a playback without a run and then back.
    window->model.setPlayback(SamplePlayback(EffectMode(FoldStyle(FoldStyle::Case::severance)), 0.3, true));
    window->settle();
    EXPECT_EQ(window->item("refinementPlayer"), nullptr);
    window->model.setPlayback(sorting(choosing));
    window->settle();
    ASSERT_NE(window->item("refinementPlayer"), nullptr);
    EXPECT_EQ(text("refinementInstruction"), QStringLiteral("Click dial 02 to file this set."));
}

TEST_F(RefinementPlayerTest, BarFollowsTheRunAndItsButtonsCallTheController) {
    using enum RefinementSession::Step;
    open(sorting(finding));
    QQuickItem* bar = window->item("refinementBar");
    EXPECT_EQ(bar->y() + bar->height(), 900);
    EXPECT_EQ(bar->width(), 1600);
    EXPECT_EQ(bar->property("color").value<QColor>(), QColor::fromRgbF(0.055f, 0.075f, 0.105f));
    // The field fits the space above the bar at the desktop's aspect, centred.
    QQuickItem* frame = window->item("refinementFieldFrame");
    // The field takes the full height above the bar, and its width is that height × 1.6. In a 1600
    // × 900 window this leaves free space at the sides, hence the check on the centre.
    EXPECT_DOUBLE_EQ(frame->height(), bar->y());
    EXPECT_DOUBLE_EQ(frame->width(), bar->y() * 1.6);
    EXPECT_NEAR(test::WindowHarness::centre(frame).x(), 800, 1);
    EXPECT_EQ(window->item("refinementPreview")->property("holdsPreview").toBool(), true);

    struct Case { RefinementSession::Step step; bool missed; const char* instruction; bool sortAgain; };
    // The complete step has to come last, because the clicks after the loop need the "Sort again"
    // button to be visible.
    for (const Case& c : {Case{finding, true, "Draw a closer loop around the enlarged numbers.", false},
                          Case{choosing, true, "That set belongs on dial 02. Try again.", false},
                          Case{filing, false, "Filing numbers…", false},
                          Case{complete, false, "Both sets filed.", true}}) {
        window->model.setPlayback(sorting(c.step, c.missed));
        window->settle();
        EXPECT_EQ(text("refinementInstruction").toStdString(), c.instruction);
        EXPECT_EQ(window->item("sortAgainButton")->isVisible(), c.sortAgain) << c.instruction;
    }
    (void)window->grab();  // lays the bar's row out again
    window->click(window->item("sortAgainButton"));
    window->click(window->item("watchEffectButton"));
    window->click(window->item("doneButton"));
    // "Watch effect" reopens the run's own style, which no raw value parses to.
    EXPECT_EQ(window->takeCalls(), (std::vector<std::string>{"startSorting()", "openPlayer(Severance)", "closePlayer()"}));
}

TEST_F(RefinementPlayerTest, ALassoWhileFindingSelectsInLayoutSpace) {
    open(sorting(RefinementSession::Step::finding));
    ui::RefinementField* f = field();
    ASSERT_NE(f, nullptr);
    // The recorded call shows only how many points were sent; the signal carries the points
    // themselves.
    QSignalSpy selected(f, &ui::RefinementField::selected);
    press(at(0.1f, 0.1f));
    move(at(0.3f, 0.1f));
    move(at(0.3f, 0.1f) + QPoint(2, 0));  // 2 pt from the last point: not recorded
    move(at(0.3f, 0.4f));
    EXPECT_EQ(f->fence().size(), 3u);
    // The controller's answer (a miss) keeps the lasso being drawn.
    window->model.setPlayback(sorting(RefinementSession::Step::finding, true));
    window->settle();
    EXPECT_EQ(f->fence().size(), 3u);
    // The pointer reaches the end point before it is released there: the stroke is the lasso, that
    // point, and the end location.
    move(at(0.1f, 0.4f));
    // The release adds its location without the 2 pt rule. The fence has four points by then, so
    // the stroke has five and the last two coincide.
    release(at(0.1f, 0.4f));
    EXPECT_TRUE(f->fence().empty());
    EXPECT_EQ(window->takeCalls(), (std::vector<std::string>{"selectNumbers(5)"}));
    ASSERT_EQ(selected.size(), 1);
    // The signal's first argument is a list of points, each a list of x and y. Its length is
    // asserted before the loop indexes it.
    const QVariantList stroke = selected.front().front().toList();
    ASSERT_EQ(stroke.size(), 5);
    const double px = 1.0 / f->width(), py = 1.0 / f->height();  // one window pixel in layout space
    const std::vector<std::pair<double, double>> expected{{0.1, 0.1}, {0.3, 0.1}, {0.3, 0.4}, {0.1, 0.4}, {0.1, 0.4}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(stroke[i].toList()[0].toDouble(), expected[std::size_t(i)].first, px) << i;
        EXPECT_NEAR(stroke[i].toList()[1].toDouble(), expected[std::size_t(i)].second, py) << i;
    }

    // A click on a dial while finding is a two-point stroke, not a pick.
    window->click(at(0.75f, 0.9f));
    EXPECT_EQ(window->takeCalls(), (std::vector<std::string>{"selectNumbers(2)"}));
}

TEST_F(RefinementPlayerTest, DragEndsPickDialsOnlyWhileChoosing) {
    using enum RefinementSession::Step;
    struct Case { RefinementSession::Step step; QPointF end; std::vector<std::string> calls; };
    // Only the release location counts: each drag starts off the dials. Set 0 belongs in dial 1,
    // yet a release on dial 0 is sent too, so the field reports the pick and does not judge it.
    // (0.5, 0.5) lies above both dials and sends nothing.
    for (const Case& c : {Case{choosing, {0.75, 0.9}, {"fileNumbers(1)"}}, Case{choosing, {0.25, 0.95}, {"fileNumbers(0)"}},
                          Case{choosing, {0.5, 0.5}, {}}, Case{filing, {0.75, 0.9}, {}},
                          Case{complete, {0.25, 0.9}, {}}}) {
        open(sorting(c.step));
        ui::RefinementField* f = field();
        press(at(0.4f, 0.3f));
        move(at(0.6f, 0.6f));
        EXPECT_TRUE(f->fence().empty());  // no lasso outside finding
        release(at(float(c.end.x()), float(c.end.y())));
        EXPECT_EQ(window->takeCalls(), c.calls) << c.end.x() << "," << c.end.y();
    }
}

TEST_F(RefinementPlayerTest, AccessibleFieldReadsAndActsOnTheRun) {
    using enum RefinementSession::Step;
    struct Case { RefinementSession::Step step; int index; const char* value; std::vector<std::string> calls; };
    // Pressing through accessibility needs no location. While finding it sends a selection without
    // points, and while choosing it files into the current set's own dial: bin 1 for index 0, bin
    // 0 for index 1. The value read out is the instruction text.
    for (const Case& c : {Case{finding, 0, "Circle the enlarged numbers or click one to select the set.", {"selectNumbers(none)"}},
                          Case{choosing, 0, "Click dial 02 to file this set.", {"fileNumbers(1)"}},
                          Case{choosing, 1, "Click dial 01 to file this set.", {"fileNumbers(0)"}},
                          Case{filing, 0, "Filing numbers…", {}}}) {
        open(sorting(c.step, false, c.index));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field());
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Number sorting field"));
        EXPECT_EQ(a->text(QAccessible::Value).toStdString(), c.value);
        ASSERT_NE(a->actionInterface(), nullptr);
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(window->takeCalls(), c.calls) << c.value;
    }
}

TEST_F(RefinementPlayerTest, WithoutActionsOnlyTheLassoClears) {
    open(sorting(RefinementSession::Step::finding));
    // Removed after the window is open, so the field and the buttons must cope with actions that
    // vanish under them. The lasso is still drawn and cleared, since the fence belongs to the
    // field.
    window->model.setActions(nullptr);
    press(at(0.2f, 0.2f));
    move(at(0.4f, 0.4f));
    EXPECT_EQ(field()->fence().size(), 2u);
    release(at(0.2f, 0.4f));
    EXPECT_TRUE(field()->fence().empty());
    window->click(window->item("doneButton"));
    EXPECT_TRUE(window->takeCalls().empty());
}

// A lasso half drawn around the enlarged set. SNOOZLE_UPDATE_REFERENCES=1 rewrites the reference.
TEST_F(RefinementPlayerTest, PictureAt1440x900) {
    open(sorting(RefinementSession::Step::finding), QSize(1440, 900));
    // ScenePreview ignores its frame handler, so the picture is delivered through the harness's
    // own preview.
    window->preview.deliver(test::PatternPreview::pattern(QSize(320, 200), QColor(20, 40, 70), QColor(30, 60, 60)));
    press(at(0.3f, 0.2f));
    // The moves follow a circle of radius 0.15 around (0.45, 0.35). The angle ends at 24 × 0.25 =
    // 6 radians, short of 2π, so the loop stays open.
    for (int i = 1; i <= 24; ++i) {
        const double a = i * 0.25;
        move(at(float(0.45 - 0.15 * std::cos(a)), float(0.35 - 0.15 * std::sin(a))));
    }
    // Grabbed before the release, which would clear the lasso.
    const QImage picture = window->grab();
    release(at(0.3f, 0.2f));
    ASSERT_EQ(picture.size(), QSize(1440, 900));
    test::expectMatchesReference(picture, fs::path(SNOOZLE_TEST_REFERENCES) / "refinement-player-1440x900.png");
}

}  // namespace
}  // namespace snoozle
