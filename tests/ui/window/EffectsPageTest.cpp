// The effects page on the test display: the hero's texts, actions and preview animation, the
// gallery's cards, chips, die and keyboard, and a golden of the whole page.
#include <gtest/gtest.h>

#include <QPointer>

#include <filesystem>

#include "tests/ui/window/WindowTestSupport.h"
#include "ui/window/DiceRoll.h"
#include "ui/window/GalleryGeometry.h"
#include "ui/window/GalleryModel.h"
#include "ui/window/HeroAnimator.h"
#include "ui/window/PosterImages.h"
#include "ui/window/Theme.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;
using test::pixel;
using ui::Theme;

// Tests the effects page at three levels. The animator runs on a clock set by hand and a renderer
// that only counts. The whole page runs over a real model with a recording controller, so a click
// is seen as a recorded call while the model stays as it was until the test changes it. The page,
// the card faces and the dice are also checked as images, the page and dice against PNG files in
// this folder.
const fs::path referenceFolder = fs::path(SNOOZLE_TESTS_DIR) / "ui" / "window" / "reference";
// Only the variable's presence counts, so even an empty value switches it on. The image tests then
// write their references instead of comparing with them.
bool updatingReferences() { return std::getenv("SNOOZLE_UPDATE_REFERENCES") != nullptr; }

// Counts the animator's calls.
class CountingPreview final : public PreviewRenderer {
public:
    std::vector<std::pair<float, bool>> progressCalls;

    std::optional<std::unordered_set<EffectMode>> installedModes() const override { return std::nullopt; }
    FoldStyle style() const override { return FoldStyle::Case::duo; }
    void setStyle(const FoldStyle&) override {}
    float target() const override { return 0; }
    void setTarget(float) override {}
    // Keeps both arguments in call order, so a test can match each tick with its progress and see
    // which kind of style was driven.
    void setProgressImmediately(float progress, bool continuous) override {
        progressCalls.emplace_back(progress, continuous);
    }
    bool hasDevice() const override { return false; }
    void setPreviewPicture(const QImage&) override {}
    bool isPaused() const override { return false; }
    void pause() override {}
    void resume(double) override {}
    void setFrameHandler(std::function<void(const QImage&)>) override {}
};

// The surface points to the renderer and the animator to the surface, so they are declared in that
// order and destroyed in reverse.
struct HeroAnimatorTest : ::testing::Test {
    test::WindowHarness window{QSize(400, 300)};
    CountingPreview renderer;
    ui::PreviewSurface surface{&renderer, std::make_unique<ui::ReadbackTransport>(), [] { return 0.0; }};
    ui::HeroAnimator animator;
    // Time stands still until a test assigns this, so the progress of a tick can be computed in
    // advance.
    double now = 50;
    QQuickItem* viewport = nullptr;
    QQuickItem* host = nullptr;

    void SetUp() override {
        // The host covers only the top left of the viewport, so it can be moved wholly outside it.
        viewport = window.showQml("Item { width: 400; height: 300; Item { objectName: 'host'; width: 200; height: 100 } }");
        ASSERT_NE(viewport, nullptr);
        host = window.item("host");
        animator.setClock([this] { return now; });
        animator.setSurface(&surface);
        animator.setHost(host);
        animator.setViewport(viewport);
    }
};

// The loop starts at the clock's 50 when the mode is set, so t is the time since then. Progress is
// checked at the start, on the way up, at the peak after one sweep and on the way back.
TEST_F(HeroAnimatorTest, FollowsTheLoopOfTheShownStyle) {
    animator.setMode(QStringLiteral("Duo"));
    ASSERT_TRUE(animator.running());
    const double sweep = FoldStyle(FoldStyle::Case::duo).previewTiming().sweep;
    for (double t : {0.0, 0.3 * sweep, sweep, 1.9 * sweep}) {
        now = 50 + t;
        animator.tick();
    }
    ASSERT_EQ(renderer.progressCalls.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        // These factors repeat those of the loop above and must stay in step with them.
        const double t = std::array{0.0, 0.3, 1.0, 1.9}[i] * sweep;
        // The progress passes through a float, hence a tolerance instead of equality.
        EXPECT_NEAR(renderer.progressCalls[i].first, ui::hero::progress(t, sweep), 1e-6);
        EXPECT_FALSE(renderer.progressCalls[i].second);
    }
    EXPECT_NEAR(renderer.progressCalls[2].first, 1, 1e-6);

    // A new mode starts from the flat rest; the two live-clock styles keep their clock.
    for (const char* mode : {"Curtains V3", "Garland"}) {
        if (!EffectMode::fromRawValue(mode)) continue;  // not selectable in this build
        renderer.progressCalls.clear();
        animator.setMode(QString::fromLatin1(mode));
        animator.tick();
        ASSERT_EQ(renderer.progressCalls.size(), 1u) << mode;
        // The clock still stands at 1.9 sweeps past 50, so a progress of 0 shows that setting the
        // mode restarted the time. The flag is true for these two styles and false for Duo above.
        EXPECT_EQ(renderer.progressCalls[0], std::make_pair(0.0f, true)) << mode;
    }
}

// Two kinds of obstacle are told apart. Some stop the loop, so running() turns false; the others
// leave it running while a tick draws nothing. After each undo one tick must give exactly one
// call, which also shows that no case leaks into the next.
TEST_F(HeroAnimatorTest, NothingRunsWhileItCannotBeSeenOrMustNotMove) {
    animator.setMode(QStringLiteral("Duo"));
    now = 52;
    struct Case {
        const char* what;
        std::function<void()> apply, undo;
        bool stopsLoop;
    };
    // For the scrolled case, a host 100 high at y = -150 ends at -50, wholly above the viewport.
    const std::vector<Case> cases = {
        {"reduce motion", [&] { animator.setReduceMotion(true); }, [&] { animator.setReduceMotion(false); }, true},
        {"a sample plays", [&] { animator.setSamplePlaying(true); }, [&] { animator.setSamplePlaying(false); }, true},
        {"off", [&] { animator.setMode(QStringLiteral("Off")); }, [&] { animator.setMode(QStringLiteral("Duo")); }, true},
        {"unknown mode", [&] { animator.setMode(QStringLiteral("nothing")); }, [&] { animator.setMode(QStringLiteral("Duo")); }, true},
        {"scrolled out", [&] { host->setY(-150); }, [&] { host->setY(0); }, false},
        {"host hidden", [&] { host->setVisible(false); }, [&] { host->setVisible(true); }, false},
        {"no host", [&] { animator.setHost(nullptr); }, [&] { animator.setHost(host); }, false},
        {"window hidden", [&] { window.view.hide(); },
         [&] {
             window.show();
             // Showing again is over once the server exposes the window.
             (void)QTest::qWaitFor([&] { return animator.previewVisible(); });
             // Frames drawn while waiting are the loop's own, not the tick's.
             renderer.progressCalls.clear();
         },
         false},
    };
    for (const Case& c : cases) {
        renderer.progressCalls.clear();
        c.apply();
        EXPECT_EQ(animator.running(), !c.stopsLoop) << c.what;
        // Ticks by hand even when the loop has stopped: the animator itself must refuse to draw,
        // not merely have no timer.
        animator.tick();
        EXPECT_TRUE(renderer.progressCalls.empty()) << c.what;
        c.undo();
        animator.tick();
        EXPECT_EQ(renderer.progressCalls.size(), 1u) << c.what;
    }
    // Turning Reduce Motion off again starts from the flat rest; hiding keeps the clock.
    animator.setReduceMotion(true);
    now = 60;
    animator.setReduceMotion(false);
    renderer.progressCalls.clear();
    animator.tick();
    // at() throws if the tick drew nothing, where [0] would read past the end.
    EXPECT_EQ(renderer.progressCalls.at(0).first, 0.0f);
}

// The whole page over the real model and a recording controller.
struct EffectsPageTest : ::testing::Test {
    test::WindowHarness window{QSize(1440, 900)};
    QQuickItem* root = nullptr;

    void SetUp() override {
        // Fake posters: a colour per mode, different on its left and right.
        AppUIModel::Posters posters;
        int i = 0;
        for (const EffectMode& mode : EffectMode::galleryOrder()) {
            // A hue step of 37 shares no factor with 360, so no hue returns within 360 modes and
            // neighbouring cards look different.
            const QColor colour = QColor::fromHsv((i++ * 37) % 360, 160, 200);
            posters.emplace(mode, test::PatternPreview::pattern(QSize(640, 400), colour, colour.darker(150)));
        }
        // Set before the view is shown, so the page is built with its posters in place.
        window.model.setPosters(std::move(posters));
        root = window.showMainView();
        ASSERT_NE(root, nullptr);
    }
    QQuickItem* card(const char* mode) {
        return window.item((std::string("card-") + mode).c_str());
    }
    // Cards use the same names for their parts, so the search has to start at one card and not at
    // the window.
    QQuickItem* child(QQuickItem* of, const char* name) {
        return test::WindowHarness::findItem(of, QString::fromLatin1(name));
    }
    void hover(QQuickItem* item) {
        // Two moves: the gallery may take the first pointer position it sees (when the grid came
        // under a resting pointer) as a baseline rather than a move.
        const QPoint at = test::WindowHarness::centre(item);
        QTest::mouseMove(&window.view, at + QPoint(3, 3));
        window.settle();
        QTest::mouseMove(&window.view, at);
        window.settle();
    }
    // The event goes to the window, which passes it to whichever item has focus, so a test must
    // set the focus first.
    void key(Qt::Key k) {
        QTest::keyClick(&window.view, k);
        window.settle();
    }
};

TEST_F(EffectsPageTest, HeroShowsTheShownModeAndActs) {
    auto text = [&](const char* name) { return window.item(name)->property("text").toString(); };
    EXPECT_EQ(text("heroName"), QStringLiteral("Duo"));
    EXPECT_EQ(text("heroCaption"), ui::EffectTexts().categoryWord(QStringLiteral("Duo")) + QStringLiteral(" · Lid effect"));
    EXPECT_EQ(text("heroDetail"), EffectMode(FoldStyle::Case::duo).detail());
    auto* hero = window.item("heroStage");
    EXPECT_EQ(hero->height(), 619);  // 619.2, in whole points
    EXPECT_NEAR(hero->mapToScene(QPointF(0, 0)).y(), 64, 0.01);

    // The inspected mode wins over the selected one.
    window.model.setInspected(EffectMode(FoldStyle::Case::origami));
    window.settle();
    EXPECT_EQ(text("heroName"), window.model.displayName(QStringLiteral("Origami")));
    // The animator is found by its type below the stage; window.item() serves the named visual
    // items.
    auto* animator = window.item("heroStage")->findChild<ui::HeroAnimator*>();
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->mode(), QStringLiteral("Origami"));
    EXPECT_TRUE(animator->running());

    auto* previewButton = window.item("heroPreviewButton");
    EXPECT_EQ(previewButton->width(), 152);
    EXPECT_EQ(previewButton->height(), 48);
    window.click(previewButton);
    window.click(window.item("heroEnabledSwitch"));
    EXPECT_EQ(window.takeCalls(), (std::vector<std::string>{"openPlayer(Origami)", "setEnabled(true)"}));
    // The recorder notes setEnabled(true) but leaves the model off, so the switch must fall back
    // to unchecked in spite of the click.
    EXPECT_FALSE(window.item("heroEnabledSwitch")->property("checked").toBool()) << "the switch follows the model";

    // With a sample playing the preview and its animation go; the mode stays.
    window.model.setPlayback(SamplePlayback(EffectMode(FoldStyle::Case::origami), 0, true));
    window.settle();
    EXPECT_FALSE(animator->running());
    // The loader's item is null, so the preview is destroyed while a sample plays and not just
    // hidden.
    EXPECT_EQ(window.item("heroPreviewLoader")->property("item").value<QObject*>(), nullptr);
    window.model.setPlayback(std::nullopt);
    window.settle();
    EXPECT_TRUE(animator->running());
}

TEST_F(EffectsPageTest, CardClicksReachTheirOwnOperation) {
    // Duo is selected; another card of the first row.
    const QStringList modes = window.model.property("visibleModes").toStringList();
    // The rest relies on Duo being first: it is the selected card, and the next one serves as a
    // card that is not selected.
    ASSERT_EQ(modes.value(0), QStringLiteral("Duo"));
    const QString other = modes.value(1);
    const std::string otherRaw = other.toStdString();
    auto* duo = card("Duo");
    // Despite its name this is whichever card comes second; the expected calls use otherRaw.
    auto* origami = card(otherRaw.c_str());
    ASSERT_TRUE(duo && origami);
    EXPECT_TRUE(child(duo, "cardBadge")->isVisible());
    EXPECT_FALSE(child(origami, "cardBadge")->isVisible());
    EXPECT_NEAR(origami->height(), origami->width() / 1.48, 0.5);  // in whole pixels

    // Heart and play appear on hover only.
    EXPECT_FALSE(child(origami, "cardPlay")->isVisible());
    EXPECT_FALSE(child(origami, "cardHeart")->isVisible());
    hover(origami);
    ASSERT_TRUE(child(origami, "cardPlay")->isVisible());
    ASSERT_TRUE(child(origami, "cardHeart")->isVisible());
    EXPECT_EQ(test::accessibleName(child(origami, "cardHeart")),
              QStringLiteral("Add ") + window.model.displayName(other) + QStringLiteral(" to Favorites"));
    EXPECT_EQ(child(origami, "cardHeart")->property("helpText").toString(), QStringLiteral("Add to Favorites"));

    window.click(child(origami, "cardHeart"));
    // The list must hold this call alone: a click on the heart may not also reach the card below
    // and apply the effect. The same goes for the play button.
    EXPECT_EQ(window.takeCalls(), std::vector<std::string>{"toggleFavorite(" + otherRaw + ")"});
    window.click(child(origami, "cardPlay"));
    EXPECT_EQ(window.takeCalls(), std::vector<std::string>{"openPlayer(" + otherRaw + ")"});
    // The face, and the badge and border that let clicks through.
    window.click(origami->mapToScene(QPointF(30, 70)).toPoint());
    window.click(duo->mapToScene(QPointF(30, 26)).toPoint());
    EXPECT_EQ(window.takeCalls(), (std::vector<std::string>{"setEffectMode(" + otherRaw + ")", "setEffectMode(Duo)"}));

    // A favourite keeps its filled heart without hover.
    window.model.setFavorites({*EffectMode::fromRawValue(otherRaw)});
    QTest::mouseMove(&window.view, QPoint(5, 500));
    window.settle();
    EXPECT_TRUE(child(origami, "cardHeart")->isVisible());
    EXPECT_EQ(child(origami, "cardHeart")->property("helpText").toString(), QStringLiteral("Remove from Favorites"));
}

TEST_F(EffectsPageTest, KeyboardMovesTheRingAndApplies) {
    auto* grid = window.item("galleryGrid");
    auto* section = window.item("gallery");
    ASSERT_TRUE(grid && section);
    const QStringList modes = window.model.property("visibleModes").toStringList();
    // Taken from the grid's real width, so the expected index after Down follows the layout.
    const int columns = ui::gallery::columnCount(grid->width());
    ASSERT_GE(columns, 2);

    grid->forceActiveFocus();
    window.settle();
    EXPECT_EQ(section->property("focusedMode").toString(), QStringLiteral("Duo")) << "the selected mode";
    // Looks the card up by name on each call, so the check does not depend on a pointer kept from
    // before.
    auto ringShown = [&](const QString& mode) {
        return child(window.item(("card-" + mode.toStdString()).c_str()), "cardFocusRing")->isVisible();
    };
    EXPECT_FALSE(ringShown(QStringLiteral("Duo")));
    // Return with the ring hidden is not the grid's.
    key(Qt::Key_Return);
    EXPECT_TRUE(window.takeCalls().empty());

    const int duo = int(modes.indexOf(QStringLiteral("Duo")));
    // With the ring hidden, the first arrow shows it and moves nothing. Only the second one goes
    // to the next card.
    key(Qt::Key_Right);  // only shows the ring
    EXPECT_TRUE(ringShown(QStringLiteral("Duo")));
    key(Qt::Key_Right);
    EXPECT_EQ(section->property("focusedMode").toString(), modes[duo + 1]);
    key(Qt::Key_Down);
    EXPECT_EQ(section->property("focusedMode").toString(), modes[duo + 1 + columns]);
    // With Duo at index 0 and four columns, for example, the ring goes 1, 5, 1 and then 0: the
    // first Up returns to the top row, the second goes to its first card.
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    EXPECT_EQ(section->property("focusedMode").toString(), modes[0]) << "up on the first row goes to the first card";
    key(Qt::Key_Left);
    EXPECT_EQ(section->property("focusedMode").toString(), modes[0]);

    // Down far enough scrolls the card into view.
    for (int i = 0; i < 4; ++i) key(Qt::Key_Down);
    const QString far = section->property("focusedMode").toString();
    auto* farCard = window.item(("card-" + far.toStdString()).c_str());
    const double bottom = farCard->mapToScene(QPointF(0, farCard->height())).y();
    // The window is 900 high; the half point allows for rounding.
    EXPECT_LE(bottom, 900.5);
    EXPECT_GT(window.item("effectsScroll")->property("contentY").toDouble(), 0);

    // Both keys apply the focused effect while the ring is visible. The recorder does not change
    // the selection, so the second key gives the same call again.
    key(Qt::Key_Space);
    key(Qt::Key_Return);
    const std::string expected = "setEffectMode(" + far.toStdString() + ")";
    EXPECT_EQ(window.takeCalls(), (std::vector<std::string>{expected, expected}));

    // The pointer over the grid hides the ring; the next arrow only shows it again.
    QTest::mouseMove(&window.view, test::WindowHarness::centre(farCard) + QPoint(20, 0));
    window.settle();
    QTest::mouseMove(&window.view, test::WindowHarness::centre(farCard) + QPoint(30, 0));
    window.settle();
    EXPECT_FALSE(ringShown(far));
    key(Qt::Key_Right);
    EXPECT_TRUE(ringShown(far));
    EXPECT_EQ(section->property("focusedMode").toString(), far);
}

TEST_F(EffectsPageTest, ChipsDieAndEmptyList) {
    EXPECT_EQ(window.item("galleryHeadingText")->property("text").toString(), QStringLiteral("Effects"));
    EXPECT_EQ(window.item("galleryCount")->property("text").toString(),
              QString::number(window.model.property("visibleModes").toStringList().size()));
    window.click(window.item("chip-materials"));
    window.click(window.item("chip-all"));  // the selected chip asks again
    EXPECT_EQ(window.takeCalls(), (std::vector<std::string>{"setCategory(materials)", "setCategory(all)"}));
    // The model still has its old category, so the selected state stays on this chip although
    // another one was clicked.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(window.item("chip-all"))->state().selected);

    auto* chips = window.item("categoryChips");
    auto* dice = chips->property("dice").value<ui::DiceRollState*>();
    ASSERT_NE(dice, nullptr);
    window.click(window.item("dieButton"));
    EXPECT_EQ(window.takeCalls(), std::vector<std::string>{"pickRandomEffect()"});
    // One click gives one request and one roll. The roll's state is kept in the chips' view, apart
    // from the model.
    EXPECT_EQ(dice->count(), 1);
    EXPECT_EQ(dice->value().faces[0], 5);

    // Favorites without favourites: the panel, a count of 0, a disabled die; its button goes back.
    window.model.setCategory(EffectCategory::favorites);
    window.settle();
    EXPECT_TRUE(window.item("emptyFavorites")->isVisible());
    EXPECT_FALSE(window.item("galleryGrid")->isVisible());
    EXPECT_EQ(window.item("galleryCount")->property("text").toString(), QStringLiteral("0"));
    EXPECT_FALSE(window.item("dieButton")->isEnabled());
    EXPECT_TRUE(window.item("chip-all")->isEnabled());
    // The die is disabled, so this click must leave no trace. Both checks after the next click
    // prove it: only setCategory(all) is recorded and the roll count is still 1.
    window.click(window.item("dieButton"));
    window.item("effectsScroll")->setProperty("contentY", 400);
    window.settle();
    window.click(window.item("browseAllEffects"));
    EXPECT_EQ(window.takeCalls(), std::vector<std::string>{"setCategory(all)"});
    EXPECT_EQ(dice->count(), 1);

    // A narrow window puts the heading above the chips; the same chips view (and die) stays.
    window.view.resize(560, 900);
    // A resize reaches the page only once the window system has answered, so the test waits for
    // the new width before it looks at the layout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->width() == 560; }));
    window.settle();
    EXPECT_FALSE(window.item("galleryHeader")->property("oneRow").toBool());
    // The same pointer means that the header moved the existing chips. Chips built anew would have
    // a new dice state and lose the roll.
    EXPECT_EQ(window.item("categoryChips")->property("dice").value<ui::DiceRollState*>(), dice);
    EXPECT_EQ(window.item("galleryHeadingText")->property("truncated").toBool(), false);
}

TEST_F(EffectsPageTest, PageMatchesItsGolden) {
    window.model.setFavorites({EffectMode(FoldStyle::Case::origami)});
    // A fixed picture in the hero, since the preview is part of the compared image.
    window.preview.deliver(test::PatternPreview::pattern(QSize(320, 200), QColor(40, 90, 160), QColor(200, 120, 60)));
    const QImage shot = window.grab().convertToFormat(QImage::Format_RGB888);
    const fs::path file = referenceFolder / "effects-page.png";
    if (updatingReferences()) {
        fs::create_directories(referenceFolder);
        ASSERT_TRUE(shot.save(QString::fromStdString(file.string())));
        return;
    }
    // A missing file loads as a null image, so the size check below stops the test before any
    // pixel is read.
    const QImage reference = QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(reference.size(), shot.size()) << file;
    long differing = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor a = shot.pixelColor(x, y), b = reference.pixelColor(x, y);
            // A pixel counts once if any one of its channels is off by more than 8 of 255; smaller
            // differences are ignored.
            if (std::abs(a.red() - b.red()) > 8 || std::abs(a.green() - b.green()) > 8 || std::abs(a.blue() - b.blue()) > 8)
                ++differing;
        }
    // At 1440 × 900 fewer than 2592 pixels may differ, or 0.2 %. Small changes in text edges fit
    // within that, while a moved card does not.
    EXPECT_LT(differing, shot.width() * shot.height() / 500) << "pixels differing from " << file;
}

TEST(CardFaceTest, CornersAreClearAndTheFaceIsFilled) {
    // A wide poster: left half red, right half blue; the face 148 × 100 cuts both sides equally.
    const QImage wide = test::PatternPreview::pattern(QSize(400, 100), Qt::red, Qt::blue);
    // The poster already has the face's height, so it keeps its scale and loses (400 - 148) / 2 =
    // 126 points on each side. Its colour change at 200 then falls at x = 74, between the pixels
    // read below.
    const QImage face = ui::PosterImageProvider::cardFace(wide, QSize(148, 100), 14);
    ASSERT_EQ(face.size(), QSize(148, 100));
    // The point (2, 2) is about 16 from the corner circle's centre at (14, 14), outside the radius
    // of 14, so it must be clear as well.
    for (QPoint corner : {QPoint(0, 0), QPoint(147, 0), QPoint(0, 99), QPoint(147, 99), QPoint(2, 2)})
        EXPECT_EQ(qAlpha(face.pixel(corner)), 0) << corner.x() << "," << corner.y();
    EXPECT_EQ(qAlpha(face.pixel(74, 1)), 255);
    EXPECT_EQ(qAlpha(face.pixel(1, 50)), 255);
    // The resting border: white at 8 % over the poster at the edge.
    EXPECT_NEAR(QColor(face.pixel(0, 40)).green(), 20, 2);
    // Above the gradient the poster shows as it is, centred.
    EXPECT_EQ(QColor(face.pixel(72, 40)), QColor(Qt::red));
    EXPECT_EQ(QColor(face.pixel(76, 40)), QColor(Qt::blue));
    // A corner's edge is antialiased, not cut.
    int partial = 0;
    // Row 4 crosses the arc near x = 3.7, so a smooth edge leaves at least one pixel there partly
    // covered.
    for (int i = 0; i < 14; ++i) {
        const int alpha = qAlpha(face.pixel(i, 4));
        if (alpha > 0 && alpha < 255) ++partial;
    }
    EXPECT_GT(partial, 0);

    // Without a poster: black, darkened towards the theme's background at the bottom.
    const QImage empty = ui::PosterImageProvider::cardFace(QImage(), QSize(148, 100), 14);
    EXPECT_EQ(QColor(empty.pixel(74, 40)), QColor(Qt::black));
    const QColor bottom(empty.pixel(74, 98));
    // Over black, a layer of the background at 85 % opacity leaves 0.85 of its blue.
    EXPECT_NEAR(bottom.blue(), Theme::background.blue * 0.85, 3);
    EXPECT_EQ(qAlpha(empty.pixel(0, 0)), 0);
    EXPECT_NEAR(QColor(empty.pixel(74, 0)).red(), 20, 2);
    // On the blue half the gradient darkens towards the bottom.
    EXPECT_LT(QColor(face.pixel(100, 99)).blue(), QColor(face.pixel(100, 60)).blue());
}

TEST(DiceAnimationTest, RestsOnTheFinalFace) {
    // Stops here if the animation cannot be loaded, since the images below depend on it.
    ASSERT_TRUE(ui::DiceAnimation(nullptr).available()) << "Included/Interface/dice-roll.json";
    std::vector<QImage> finals;
    for (int face = 1; face <= 6; ++face) {
        ui::DiceRoll dice;
        // The last entry is the face under test. The first and third are changed when they would
        // equal it, so face 4 uses {1, 3, 5, 4}; an image showing one of those stages by mistake
        // would then be a different face.
        dice.faces = {face == 1 ? 2 : 1, 3, face == 4 ? 5 : 4, face};
        const QImage image = ui::DiceAnimation::render(dice, 1.0, 60);
        const fs::path file = referenceFolder / ("dice-final-" + std::to_string(face) + ".png");
        if (updatingReferences()) {
            fs::create_directories(referenceFolder);
            ASSERT_TRUE(image.save(QString::fromStdString(file.string())));
        } else {
            const QImage reference =
                QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            ASSERT_EQ(reference.size(), image.size()) << file;
            int worst = 0;
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 60; ++x) {
                    const QRgb a = image.pixel(x, y), b = reference.pixel(x, y);
                    // Keeps the largest difference of any channel in the whole image. Unlike the
                    // page's comparison, a single pixel that is off by more than 4 fails.
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                }
            EXPECT_LE(worst, 4) << file;
        }
        finals.push_back(image);
        // Only the final stage's face counts at the end.
        ui::DiceRoll other = dice;
        // Changes the second stage from 3 to 6. At progress 1.0 the image must remain identical,
        // so no trace of an earlier stage may be left.
        other.faces[1] = other.faces[1] == 6 ? 5 : 6;
        EXPECT_EQ(ui::DiceAnimation::render(other, 1.0, 60), image) << face;
    }
    // Compares all 15 pairs, which would expose two faces drawn alike even if both matched their
    // files.
    for (int a = 0; a < 6; ++a)
        for (int b = a + 1; b < 6; ++b) EXPECT_NE(finals[a], finals[b]) << a + 1 << " vs " << b + 1;
    // Mid-roll another stage shows.
    ui::DiceRoll dice;
    // Index 4 holds the image of face 5, since faces 1 to 6 are stored at 0 to 5.
    EXPECT_NE(ui::DiceAnimation::render(dice, 0.3, 60), finals[4]);
}

}  // namespace
}  // namespace snoozle
