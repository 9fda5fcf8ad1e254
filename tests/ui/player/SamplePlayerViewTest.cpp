// The sample player in Qt Quick on the test display, over the real model and actions bridge and a
// recording controller: the bar's texts and layout, what clicks, drags and the accessible slider
// send, the live and recorded picture, the caption row, and the player's picture.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QMouseEvent>

#include <filesystem>
#include <numbers>

#include "tests/app/AppTestSupport.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/window/WindowTestSupport.h"
#include "ui/player/RecordedPreview.h"
#include "ui/player/WaveformScrubber.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;

// Shows the automatic sample player in a test window and checks what it displays and what it
// sends. A test puts a SamplePlayback into the model, lets the window settle, reads items by name,
// then clicks or drags and compares the recorded controller calls. The calls are only recorded, so
// progress changes only when a test sets a new playback. The waveform's clock and the recording
// folders are static settings: SetUp fixes them before a window exists, and TearDown puts empty
// ones back so that they do not carry over to other tests.
class SamplePlayerViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Time stands still at 0, so nothing the waveform draws from this clock can differ between
        // runs.
        ui::WaveformScrubber::setClock([] { return 0.0; });
        // No recordings anywhere: a recorded mode shows its poster.
        ui::RecordedPreview::setFolderSource([] { return ui::RecordedPreview::Folders{std::nullopt, "/nonexistent"}; });
    }
    void TearDown() override {
        ui::WaveformScrubber::setClock({});
        ui::RecordedPreview::setFolderSource({});
    }

    std::unique_ptr<test::WindowHarness> window;

    void open(QSize size, SamplePlayback playback) {
        // Destroys the old window before the new one is built. The assignment alone would
        // construct the new harness while the old one was still alive.
        window.reset();
        window = std::make_unique<test::WindowHarness>(size);
        // Set before the view is shown, so the player is there from the first layout.
        window->model.setPlayback(playback);
        ASSERT_NE(window->showMainView(), nullptr);
        window->settle();
    }
    QString text(const char* name) const {
        QQuickItem* item = window->item(name);
        // A missing item gives a text that no expectation matches, so the comparison fails
        // readably instead of dereferencing null.
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    static SamplePlayback duo(double progress = 0.25, bool playing = true, bool scrubbing = false) {
        return SamplePlayback(EffectMode(FoldStyle::Case::duo), progress, playing, scrubbing);
    }
};

TEST_F(SamplePlayerViewTest, BarShowsNameStateAndPercent) {
    open(QSize(1440, 900), duo());
    EXPECT_EQ(text("playerTitle"), window->model.displayName(QStringLiteral("Duo")));
    struct Case { double progress; bool playing, scrubbing; const char* state; const char* percent; const char* symbol; };
    // The percentage is rounded: 12.5 shows as 13% and 99.4 as 99%. Scrubbing changes the state
    // text but not the button, which keeps "pause" because the run is still marked as playing.
    for (const Case& c : {Case{0.125, true, false, "Playing automatically", "13%", "pause"},
                          Case{0.5, false, false, "Paused", "50%", "play"},
                          Case{0.994, true, true, "Release to resume", "99%", "pause"}}) {
        window->model.setPlayback(duo(c.progress, c.playing, c.scrubbing));
        window->settle();
        EXPECT_EQ(text("playState").toStdString(), c.state);
        EXPECT_EQ(text("percentText").toStdString(), c.percent);
        QQuickItem* play = window->item("playPauseButton");
        EXPECT_EQ(play->property("symbol").toString().toStdString(), c.symbol);
        EXPECT_EQ(test::accessibleName(play).toStdString(), c.playing ? "Pause" : "Play");
        auto* waveform = qobject_cast<ui::WaveformScrubber*>(window->item("waveform"));
        ASSERT_NE(waveform, nullptr);
        // Pulses only while playing and not scrubbing.
        EXPECT_EQ(waveform->playing(), c.playing && !c.scrubbing);
        EXPECT_EQ(waveform->animating(), c.playing && !c.scrubbing);
        EXPECT_DOUBLE_EQ(waveform->progress(), c.progress);
    }
    // The playback below is playing and not scrubbed, so reduced motion is the only thing left
    // that can stop the animation.
    window->model.setReduceMotion(true);
    window->model.setPlayback(duo(0.3, true));
    window->settle();
    EXPECT_FALSE(qobject_cast<ui::WaveformScrubber*>(window->item("waveform"))->animating());
}

// The measured width is the bar's own, its 48 pt padding included: a window 1295 wide gives a
// bar of 1199 (compact), 1296 one of 1200.
TEST_F(SamplePlayerViewTest, CompactLayoutFollowsTheBarsWidth) {
    struct Case { int windowWidth; double title, progress, padding; };
    // The bar is the window minus 96. At 1295 it is 1199 and compact, at 1296 exactly 1200 and
    // already wide, so the limit itself belongs to the wide layout.
    for (const Case& c : {Case{1295, 132, 124, 24}, Case{1296, 183, 143, 63}}) {
        open(QSize(c.windowWidth, 800), duo());
        QQuickItem* bar = window->item("playerBar");
        EXPECT_EQ(bar->width(), c.windowWidth - 96);
        EXPECT_EQ(bar->x(), 48);
        EXPECT_EQ(bar->y(), 32);
        EXPECT_EQ(bar->height(), 104);
        EXPECT_EQ(window->item("titleColumn")->width(), c.title);
        EXPECT_EQ(window->item("progressColumn")->width(), c.progress);
        QQuickItem* slot = window->item("scrubberSlot");
        QQuickItem* scrubber = window->item("scrubber");
        EXPECT_EQ(scrubber->x(), c.padding);
        // The padding applies on both sides: in the compact layout the scrubber starts at 24 and
        // is 48 narrower than its slot.
        EXPECT_EQ(slot->width() - scrubber->width(), 2 * c.padding);
        // The row fills the bar between its paddings.
        QQuickItem* close = window->item("closeColumn");
        // Mapped into the bar's coordinates, the right edge of the last column shows that the
        // columns together use up the width, apart from the 48 of padding.
        EXPECT_NEAR(close->mapToItem(bar, QPointF(close->width(), 0)).x(), bar->width() - 48, 0.5);
        // The close button lines up with the play button (within the rounding of the "Esc" line).
        EXPECT_NEAR(test::WindowHarness::centre(window->item("closeButton")).y(),
                    test::WindowHarness::centre(window->item("playPauseButton")).y(), 1.0);
    }
}

TEST_F(SamplePlayerViewTest, ButtonsAndDragsCallTheController) {
    open(QSize(1440, 900), duo());
    window->click(window->item("playPauseButton"));
    window->click(window->item("closeButton"));
    EXPECT_EQ(window->takeCalls(), (std::vector<std::string>{"togglePlayback()", "closePlayer()"}));

    QQuickItem* waveform = window->item("waveform");
    const QPointF origin = waveform->mapToScene(QPointF(0, 28));
    const double w = waveform->width();
    // Takes x in the waveform's own coordinates, so values below 0 or above w give points outside
    // it.
    auto at = [&](double x) { return QPoint(int(std::lround(origin.x() + x)), int(origin.y())); };
    // Positions outside are clamped: -40 sends 0.00 and w + 30 sends 1.00. The press scrubs at
    // once, and the release sends its position twice, first as an ordinary scrub and then with
    // true to mark the end.
    QTest::mousePress(&window->view, Qt::LeftButton, Qt::NoModifier, at(w / 4));
    QTest::mouseMove(&window->view, at(-40));
    QTest::mouseMove(&window->view, at(w / 2));
    QTest::mouseRelease(&window->view, Qt::LeftButton, Qt::NoModifier, at(w + 30));
    window->settle();
    EXPECT_EQ(window->takeCalls(), (std::vector<std::string>{"scrub(0.25,false)", "scrub(0.00,false)",
                                                             "scrub(0.50,false)", "scrub(1.00,false)",
                                                             "scrub(1.00,true)"}));
    // A click without movement jumps and ends at once.
    window->click(at(w * 0.75));
    EXPECT_EQ(window->takeCalls(), (std::vector<std::string>{"scrub(0.75,false)", "scrub(0.75,true)"}));

    // Right click: the restart menu.
    QTest::mouseClick(&window->view, Qt::RightButton, Qt::NoModifier,
                      test::WindowHarness::centre(window->item("playPauseButton")));
    window->settle();
    // Looked up from the root object as a plain QObject and fired through its triggered signal, so
    // the test does not depend on where the menu opens.
    QObject* restart = window->view.rootObject()->findChild<QObject*>(QStringLiteral("restartItem"));
    ASSERT_NE(restart, nullptr);
    EXPECT_EQ(restart->property("text").toString(), QStringLiteral("Restart from 0%"));
    QMetaObject::invokeMethod(restart, "triggered");
    EXPECT_EQ(window->takeCalls(), (std::vector<std::string>{"restartPlayback()"}));
    EXPECT_EQ(window->item("playPauseButton")->property("helpText").toString(),
              QStringLiteral("Play or pause · Space   Restart · R"));
}

TEST_F(SamplePlayerViewTest, AccessibleSliderStepsWithinTheEnds) {
    struct Case { double progress; const char* value; const char* increase; const char* decrease; };
    // A step is 0.05, kept within 0 and 1: 0.98 goes up to 1.00, and 0.03 goes down to 0.00. Both
    // actions start from the same progress because the recorded calls do not move it, so 0.98 then
    // goes down to 0.93. From 0.125 the results, 0.175 and 0.075, are written with two decimals as
    // 0.17 and 0.07.
    for (const Case& c : {Case{0.98, "98 percent", "scrub(1.00,true)", "scrub(0.93,true)"},
                          Case{0.03, "3 percent", "scrub(0.08,true)", "scrub(0.00,true)"},
                          Case{0.125, "13 percent", "scrub(0.17,true)", "scrub(0.07,true)"}}) {
        open(QSize(1440, 900), duo(c.progress));
        QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(window->item("waveform"));
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->role(), QAccessible::Slider);
        EXPECT_EQ(slider->text(QAccessible::Name), QStringLiteral("Effect progress"));
        EXPECT_EQ(slider->text(QAccessible::Value).toStdString(), c.value);
        QAccessibleActionInterface* actions = slider->actionInterface();
        ASSERT_NE(actions, nullptr);
        actions->doAction(QAccessibleActionInterface::increaseAction());
        actions->doAction(QAccessibleActionInterface::decreaseAction());
        EXPECT_EQ(window->takeCalls(), (std::vector<std::string>{c.increase, c.decrease}));
    }
}

TEST_F(SamplePlayerViewTest, LiveOrRecordedPictureAndCaption) {
    struct Case {
        const char* name;
        bool catalog;
        FoldStyle::Case style;
        bool recorded;
        const char* label;
        const char* caption;  // empty: the "Sort numbers" button
        double rightPadding;
    };
    // Without a catalog the picture is live. With one, only a style that has a card stays live,
    // and the others show the recording. "Sort numbers" replaces the caption for the severance
    // style while it is live, and disappears when that style is recorded. The row keeps 111 free
    // on the right for a live picture and 71 for a recorded one.
    for (const Case& c : {
             Case{"no catalog", false, FoldStyle::Case::duo, false, " over your desktop",
                  "Sample desktop · your current desktop in the app", 111},
             Case{"card in the catalog", true, FoldStyle::Case::duo, false, "Card Duo over your desktop",
                  "Sample desktop · your current desktop in the app", 111},
             Case{"no card", true, FoldStyle::Case::origami, true, "Recorded sample desktop",
                  "Your current desktop in the app · Preview does not activate this effect", 71},
             Case{"number sorting", false, FoldStyle::Case::severance, false, " over your desktop", "", 111},
             Case{"number sorting without a card", true, FoldStyle::Case::severance, true, "Recorded sample desktop",
                  "Your current desktop in the app · Preview does not activate this effect", 71},
         }) {
        window.reset();
        window = std::make_unique<test::WindowHarness>(QSize(1440, 900));
        // Only Duo gets a card. The catalog goes in before the playback and the view, which is why
        // open() is not used here.
        if (c.catalog) window->model.setCatalog(test::catalogWith({"Duo"}));
        window->model.setPlayback(SamplePlayback(EffectMode(FoldStyle(c.style)), 0.4, true));
        ASSERT_NE(window->showMainView(), nullptr);
        window->settle();
        EXPECT_EQ(window->item("playerPreview") != nullptr, !c.recorded) << c.name;
        EXPECT_EQ(window->item("playerRecording") != nullptr, c.recorded) << c.name;
        const QString label = test::accessibleName(window->item("playerPicture"));
        EXPECT_TRUE(label.endsWith(QString::fromUtf8(c.label))) << c.name << ": " << label.toStdString();
        // The table gives only the end of the label for live cases without a catalog; the start
        // must be the name the model shows for the style.
        if (!c.catalog && !c.recorded) {
            // The raw value is handed over by pointer and length, so the conversion does not rely
            // on a terminating zero.
            const QString raw = QString::fromUtf8(FoldStyle(c.style).rawValue().data(), qsizetype(FoldStyle(c.style).rawValue().size()));
            EXPECT_TRUE(label.startsWith(window->model.displayName(raw))) << c.name;
        }
        QQuickItem* sort = window->item("sortNumbersButton");
        // The button exists in each case and is merely hidden, so visibility is tested and not
        // presence.
        EXPECT_EQ(sort->isVisible(), std::string(c.caption).empty()) << c.name;
        if (!std::string(c.caption).empty()) {
            EXPECT_EQ(text("captionText").toStdString(), c.caption) << c.name;
        }
        QQuickItem* row = window->item("captionRow");
        EXPECT_EQ(1440 - row->x() - row->width(), c.rightPadding) << c.name;
        EXPECT_EQ(900 - row->y() - row->height(), 28) << c.name;
        EXPECT_EQ(text("escText"), QStringLiteral("Esc to return"));
        if (sort->isVisible()) {
            // The click comes last in a case, after the layout has been measured.
            window->click(sort);
            EXPECT_EQ(window->takeCalls(), (std::vector<std::string>{"startSorting()"})) << c.name;
        }
    }
}

TEST_F(SamplePlayerViewTest, PictureFillsTheWindowAtTheDesktopAspect) {
    struct Case { QSize window; double aspect; QSizeF content; };
    // The content covers the window and keeps the desktop's aspect. At 1600 × 600 the width
    // decides and the height becomes 1600 / 1.6 = 1000; at 800 × 800 the height decides and the
    // width becomes 800 × 1.6 = 1280.
    for (const Case& c : {Case{QSize(1600, 600), 1.6, QSizeF(1600, 1000)}, Case{QSize(800, 800), 1.6, QSizeF(1280, 800)}}) {
        window.reset();
        window = std::make_unique<test::WindowHarness>(c.window);
        window->model.setDesktopAspect(c.aspect);
        window->model.setPlayback(duo());
        ASSERT_NE(window->showMainView(), nullptr);
        QQuickItem* content = window->item("playerPictureContent");
        EXPECT_EQ(QSizeF(content->width(), content->height()), c.content);
        // The content is larger than the window in one direction, so without clipping it would be
        // drawn past the picture's bounds.
        EXPECT_TRUE(window->item("playerPicture")->clip());
    }
}

// Set SNOOZLE_UPDATE_REFERENCES=1 to rewrite the reference from this machine's output.
TEST_F(SamplePlayerViewTest, PictureAt1440x900) {
    window.reset();
    window = std::make_unique<test::WindowHarness>(QSize(1440, 900));
    // The playback is marked as playing, so reduced motion is needed to keep the waveform from
    // pulsing in the compared picture.
    window->model.setReduceMotion(true);
    window->model.setPlayback(duo(0.42, true));
    ASSERT_NE(window->showMainView(), nullptr);
    // A fixed pattern takes the place of a rendered desktop. It is delivered after the view is
    // shown and before the grab.
    window->preview.deliver(test::PatternPreview::pattern(QSize(320, 200), QColor(40, 90, 160), QColor(180, 120, 60)));
    const QImage picture = window->grab();
    // Checked first, so that a wrong window size is reported as such and not as a picture that
    // differs.
    ASSERT_EQ(picture.size(), QSize(1440, 900));
    test::expectMatchesReference(picture, fs::path(SNOOZLE_TEST_REFERENCES) / "sample-player-1440x900.png");
}

}  // namespace
}  // namespace snoozle
