// The settings page in Qt Quick on the test display, over the real model and a recording stand-in
// for the controller: which cards show, the lid cards' controls and what they send, switches that
// follow the model, the sharing switches, scrolling, and the page's picture.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/AppUIModel.h"
#include "app/MainViewContent.h"
#include "platform/UserDefaults.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/TempDir.h"
#include "ui/settings/LidResponse.h"
#include "ui/settings/SettingsContext.h"

namespace snoozle {
namespace {

namespace fs = std::filesystem;

// The controller's operations as the page calls them; motion settings and nothing else come back
// into the model, as the controller would publish them.
struct RecordingActions final : AppUIActions {
    // Not owned. The fixture sets it in SetUp, before the page can send motion settings, which are
    // passed on through it.
    AppUIModel* model = nullptr;
    // Each value sent, oldest first, so a test can check a whole drag as well as its last step.
    std::vector<MotionSettings> motion;
    // These requests are recorded but not passed to the model, which lets a test see that a switch
    // stays put until the model changes.
    std::vector<bool> randomMode, launchAtLogin;
    int screenRecording = 0, updates = 0;

    // Publishes to the model before returning, so the page already shows the new value when the
    // next input event arrives. Arrow keys and the reset button's enabled state depend on this
    // echo.
    void setMotionSettings(const MotionSettings& s) override {
        motion.push_back(s);
        model->setMotionSettings(s);
    }
    void setRandomMode(bool on) override { randomMode.push_back(on); }
    void setLaunchAtLogin(bool on) override { launchAtLogin.push_back(on); }
    void openScreenRecordingSettings() override { ++screenRecording; }
    void checkForUpdates() override { ++updates; }

    // From here on the operations are accepted and dropped, as no test here looks at them.
    void showTab(AppTab) override {}
    void setEnabled(bool) override {}
    void setEffectMode(const EffectMode&) override {}
    void setCategory(EffectCategory) override {}
    void toggleFavorite(const EffectMode&) override {}
    void pickRandomEffect() override {}
    void openPlayer(const EffectMode&) override {}
    void closePlayer() override {}
    void togglePlayback() override {}
    void restartPlayback() override {}
    void scrub(double, bool) override {}
    void startSorting() override {}
    void selectNumbers(const std::optional<std::vector<std::array<float, 2>>>&) override {}
    void fileNumbers(int) override {}
};

// Members are destroyed in reverse order, so their order matters: the defaults file lives in the
// folder, and the sharing settings refer to the defaults and append to serviceCalls. The view
// comes last because its page uses everything above it.
struct SettingsPageTest : ::testing::Test {
    test::TempDir folder;
    platform::UserDefaults defaults{folder.path() / "defaults.json"};
    AppUIModel model{std::nullopt};
    RecordingActions actions;
    std::vector<std::pair<std::string, bool>> serviceCalls;
    // The first callback reports the crash switch and the second the usage switch. Both append to
    // one list, so the order across the two switches can be checked as well.
    ui::SharingSettings sharing{defaults,
                                {[this](bool on) { serviceCalls.emplace_back("crash", on); },
                                 [this](bool on) { serviceCalls.emplace_back("usage", on); }}};
    // Replaced by each call of show(). Item pointers taken from an earlier view are dead after
    // that.
    std::unique_ptr<QQuickView> view;

    // Runs once, before the suite's first test. Qt Quick picks its rendering backend when it first
    // needs one, so the variable has to be set before any view exists. The software backend draws
    // without a GPU, and the fixed locale keeps number formatting the same on every machine.
    static void SetUpTestSuite() {
        qputenv("QT_QUICK_BACKEND", "software");
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void SetUp() override {
        // The recorder gets its model before the model gets the recorder, so no operation can
        // arrive while the pointer is still null.
        actions.model = &model;
        model.setActions(&actions);
    }

    void TearDown() override {
        // The page goes first, while the model it is bound to is still whole. The recorder is then
        // detached because, being declared after the model, it is destroyed before it.
        view.reset();
        model.setActions(nullptr);
    }

    // Builds a fresh page for the given configuration and size. Tests may call it repeatedly, with
    // the model and the recorder carrying over. Model values that the first layout should show
    // must be set before the call.
    void show(ui::SettingsPageConfiguration config = {}, QSize size = QSize(1440, 900)) {
        view = std::make_unique<QQuickView>();
        // What the window gives its pages: the model, the actions bridge, the posters.
        MainViewContent::expose(*view->engine(), *view->rootContext(), model, nullptr, view.get());
        // The context is shared by the whole process, so each call overwrites what an earlier one
        // left. It is configured before the source loads so that the page is created with these
        // values.
        ui::SettingsContext::shared().configure(config, &sharing);
        // The page sets the window's size, not the window manager.
        view->setResizeMode(QQuickView::SizeViewToRootObject);
        // The window's colour shows wherever the page paints nothing, so it is part of any grabbed
        // picture.
        view->setColor(QColor(12, 13, 16));
        // Initial properties apply while the root object is being created, so they must be set
        // before setSource. With animation off, tests can read widths and positions right after a
        // change instead of waiting for a transition.
        view->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)},
                                    {QStringLiteral("animated"), false},
                                    {QStringLiteral("width"), size.width()},
                                    {QStringLiteral("height"), size.height()}});
        view->setSource(QUrl(QStringLiteral("qrc:/snoozle/settings/SettingsPage.qml")));
        // Reports each QML error as its own failure before the status check ends show(), so the
        // log names the cause and not just the status.
        for (const auto& error : view->errors()) ADD_FAILURE() << error.toString().toStdString();
        ASSERT_EQ(view->status(), QQuickView::Ready);
        view->show();
        settle();
        ASSERT_EQ(view->rootObject()->size(), QSizeF(size));
    }

    static void settle() {
        // Handling one event can post others, such as layout or repaint requests, so a single pass
        // may not be enough. Ten passes do not wait for time to go by, so this would not carry a
        // timed animation to its end.
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }

    // Finds an item by its objectName at any depth below the page's root. A missing item is
    // recorded as a failure under its name.
    QQuickItem* item(const char* name) const {
        auto* found = view->rootObject()->findChild<QQuickItem*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Names such as "slider", "switchTrack" and "valueText" occur in several rows, so the search
    // has to start at the row that is meant.
    QQuickItem* within(const char* parent, const char* name) const {
        auto* found = item(parent)->findChild<QQuickItem*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << parent << "/" << name;
        return found;
    }
    // Scene coordinates include the current scroll offset, so a rectangle taken before reveal() no
    // longer fits after it.
    QRectF rect(QQuickItem* i) const { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); }
    QString text(QQuickItem* i) const { return i->property("text").toString(); }

    // Brings an item into the window by scrolling the page.
    void reveal(QQuickItem* target) {
        auto* scroll = item("settingsScroll");
        // Measured against the scrolled content, not the window, so the result does not depend on
        // how far the page is scrolled already.
        const QRectF r = target->mapRectToItem(scroll->property("contentItem").value<QQuickItem*>(),
                                               QRectF(0, 0, target->width(), target->height()));
        // The largest scroll offset. It is held at 0 or above because content shorter than the
        // window would make it negative, and std::clamp needs its lower bound not to exceed its
        // upper one.
        const double maxY = std::max(0.0, scroll->property("contentHeight").toDouble() - scroll->height());
        // Puts the target's centre in the middle of the view where the ends allow it: a centre at
        // 700 in a view 900 high gives an offset of 250, while a centre at 300 would give -150 and
        // is held at 0.
        scroll->setProperty("contentY", std::clamp(r.center().y() - scroll->height() / 2, 0.0, maxY));
        settle();
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        // Qt reports the button that caused an event apart from those held down. A move is caused
        // by none, though the left button is held during a drag; a release names the left button
        // while none is held any more.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, at, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
        // Delivered synchronously: the page's handlers have run when this returns, so a test can
        // check the effect of a press straight away.
        QCoreApplication::sendEvent(view.get(), &event);
    }
    void press(QPointF at) { mouse(QEvent::MouseButtonPress, at, Qt::LeftButton); }
    void moveTo(QPointF at) { mouse(QEvent::MouseMove, at, Qt::LeftButton); }
    // Settles after the event, unlike press() and moveTo(), so a test that needs layout in the
    // middle of a drag has to call settle() itself.
    void release(QPointF at) {
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
        settle();
    }
    void click(QPointF at) {
        press(at);
        release(at);
    }
    void clickItem(QQuickItem* target) {
        // Must come before the rectangle is taken: scrolling moves the item, and a point outside
        // the window would not reach it.
        reveal(target);
        click(rect(target).center());
    }
    // The scene point of a slider at fraction f of its thumb's travel.
    QPointF sliderPoint(QQuickItem* slider, double f) {
        // The thumb's centre stops 7 pt short of either end. On a slider 200 wide starting at 0,
        // fractions 0, 0.5 and 1 give x = 7, 100 and 193.
        const QRectF r = rect(slider);
        return {r.left() + 7 + (r.width() - 14) * f, r.center().y()};
    }
};

TEST_F(SettingsPageTest, OptionalCardsByConfiguration) {
    struct Case {
        const char* name;
        bool crash, updates;
    };
    // All four combinations of the two optional cards, each on a newly built page.
    for (const Case c : {Case{"development build", false, false}, Case{"release with endpoint", true, true},
                         Case{"endpoint only", true, false}, Case{"release without endpoint", false, true}}) {
        ui::SettingsPageConfiguration config;
        config.showsCrashReports = c.crash;
        config.showsUpdates = c.updates;
        config.versionText = QStringLiteral("Snoozle 1.0.0");
        show(config);
        EXPECT_EQ(item("crashReportsCard")->isVisible(), c.crash) << c.name;
        EXPECT_EQ(item("updatesCard")->isVisible(), c.updates) << c.name;
        EXPECT_EQ(text(item("versionText")), QStringLiteral("Snoozle 1.0.0"));
        // Each card sits 20 pt below the one before it.
        const double below = rect(item(c.crash ? "crashReportsCard" : "launchAtLoginCard")).bottom();
        // The card above the usage card is the crash card if shown, otherwise the launch card. The
        // distance is 20 either way, so a hidden card must leave no gap.
        EXPECT_DOUBLE_EQ(rect(item("usageStatsCard")).top() - below, 20) << c.name;
        if (c.updates) EXPECT_DOUBLE_EQ(rect(item("updatesCard")).top() - rect(item("usageStatsCard")).bottom(), 20);
        // Every card is there, crash and updates aside.
        for (const char* card : {"lidResponseCard", "lidPreviewCard", "launchAtLoginCard", "screenRecordingCard",
                                 "usageStatsCard", "shortcutsCard", "randomModeCard"}) {
            EXPECT_TRUE(item(card)->isVisible()) << card;
        }
    }
}

TEST_F(SettingsPageTest, Widths) {
    struct Case {
        int width;
        double preview;
    };
    // The preview takes 38% of the column without its two 48 pt margins, held between 380 and 504.
    // Width 1000 gives 343.52, raised to 380; 1096 gives exactly 380; 1422 gives 503.88, still
    // under the cap; 1440 gives 510.72, cut to 504.
    for (const Case c : {Case{1000, 380}, Case{1096, 380}, Case{1300, (1300 - 96) * 0.38}, Case{1422, 503.88},
                         Case{1440, 504}, Case{1800, 504}}) {
        show({}, QSize(c.width, 900));
        EXPECT_NEAR(item("lidPreviewCard")->width(), c.preview, 1e-9) << c.width;
        const QRectF response = rect(item("lidResponseCard")), preview = rect(item("lidPreviewCard"));
        // The column stops growing at 1440 and is centred from there on. In a window 1800 wide it
        // runs from 180 to 1620, so the cards run from 228 to 1572.
        const double column = std::min(c.width, 1440);
        EXPECT_DOUBLE_EQ(response.left(), (c.width - column) / 2 + 48) << c.width;
        EXPECT_DOUBLE_EQ(preview.right(), (c.width + column) / 2 - 48) << c.width;
        EXPECT_DOUBLE_EQ(preview.left() - response.right(), 32);
        // Both lid cards as tall as the taller; the two app cards share the width.
        EXPECT_EQ(response.height(), preview.height());
        EXPECT_DOUBLE_EQ(item("launchAtLoginCard")->width(), item("screenRecordingCard")->width());
        EXPECT_EQ(item("launchAtLoginCard")->height(), item("screenRecordingCard")->height());
    }
}

TEST_F(SettingsPageTest, ResetLidResponse) {
    show();
    auto* reset = item("resetLidResponse");
    EXPECT_FALSE(reset->isEnabled());
    // Each value differs from the defaults in a single field. The last is off by one step of a
    // double, which shows that the comparison is exact and has no tolerance.
    for (const MotionSettings changed : {MotionSettings{100, 1.0, 0.85, false}, MotionSettings{135, 1.0, 0.85, true},
                                         MotionSettings{135, 1.0, 0.8500000000000001, false}}) {
        model.setMotionSettings(changed);
        EXPECT_TRUE(reset->isEnabled());
    }
    clickItem(reset);
    ASSERT_EQ(actions.motion.size(), 1u);
    EXPECT_EQ(actions.motion.back(), MotionSettings());
    // The recorder has passed the defaults back to the model, so there is nothing left to reset.
    EXPECT_FALSE(reset->isEnabled());
    // Disabled, it sends nothing.
    clickItem(reset);
    EXPECT_EQ(actions.motion.size(), 1u);
}

TEST_F(SettingsPageTest, DraggingSensitivityChangesTheSettingsAndTheSimulation) {
    show();
    auto* sensitivity = within("sensitivity", "slider");
    reveal(sensitivity);
    // A test angle first, so the preview shows the simulated close.
    auto* testAngle = item("testAngle");
    // The test angle runs from 0 to 140, so this sets 100. It stays in force after the release,
    // which keeps the preview on the simulated close during the sensitivity drag below.
    click(sliderPoint(testAngle, 100.0 / 140));
    const QString before = text(item("progressText"));
    EXPECT_EQ(before, QStringLiteral("Effect progress · ") +
                          ui::LidResponse::percentText(ui::LidResponse::simulatedProgress(100, MotionSettings())));

    // Drag from the leading end to the trailing end, with a vertical wobble the scroll view must
    // not take over.
    auto* scroll = item("settingsScroll");
    const double contentY = scroll->property("contentY").toDouble();
    press(sliderPoint(sensitivity, 0));
    // Ten moves of a tenth of the travel each. Odd steps go 40 pt below the slider's middle and
    // even ones 40 pt above, far enough for a scroll view to mistake the drag for a flick.
    for (int step = 1; step <= 10; ++step) {
        QPointF at = sliderPoint(sensitivity, step / 10.0);
        at.ry() += (step % 2 ? 40 : -40);
        moveTo(at);
    }
    release(sliderPoint(sensitivity, 1));
    // An unchanged offset shows that the slider kept the mouse for the whole drag.
    EXPECT_EQ(scroll->property("contentY").toDouble(), contentY);
    // The press and the moves each land on a new value, the last move already at the trailing end,
    // so the final release need not send anything.
    ASSERT_GE(actions.motion.size(), 10u);
    EXPECT_EQ(actions.motion.front().sensitivity, 0.6);
    EXPECT_EQ(actions.motion.back().sensitivity, 1.5);
    for (const MotionSettings& s : actions.motion) {
        // Printing with two decimals and reading back must give the very same double, so values
        // are rounded before they are sent. The first step, for instance, is 0.6 + 0.9 / 10 =
        // 0.69.
        EXPECT_EQ(s.sensitivity, QString::number(s.sensitivity, 'f', 2).toDouble());
        // A drag changes its own field only; the others keep their defaults.
        EXPECT_EQ(s.startAngle, 135);
        EXPECT_EQ(s.holdDuration, 0.85);
    }
    EXPECT_EQ(text(within("sensitivity", "valueText")), QStringLiteral("1.50×"));
    EXPECT_EQ(text(item("progressText")),
              QStringLiteral("Effect progress · ") +
                  ui::LidResponse::percentText(ui::LidResponse::simulatedProgress(100, {135, 1.5, 0.85, false})));
    // Guards the check above: had both sensitivities led to the same percentage, a preview that
    // ignored the change would pass.
    EXPECT_NE(text(item("progressText")), before);
}

TEST_F(SettingsPageTest, HoldSliderStoresTwoDecimals) {
    show();
    auto* hold = within("holdBeforeRewind", "slider");
    reveal(hold);
    // The hold runs from 0.25 to 1.80, a span of 1.55, so this aims at the default of 0.85, about
    // 39% along the travel.
    click(sliderPoint(hold, (0.85 - 0.25) / 1.55));
    ASSERT_EQ(actions.motion.size(), 1u);
    EXPECT_EQ(actions.motion.back().holdDuration, 0.85);
    // Reset compares exactly, so it stays disabled only because the slider's position was rounded
    // to the same double as the default. A stored 0.8500000000000001 would enable it.
    EXPECT_FALSE(item("resetLidResponse")->isEnabled());
    EXPECT_EQ(text(within("holdBeforeRewind", "valueText")), QStringLiteral("0.85s"));
}

TEST_F(SettingsPageTest, SliderArrowKeys) {
    show();
    auto* start = within("startBelow", "slider");
    reveal(start);
    // Key events sent to the window go to the item with active focus, so the slider needs it
    // first.
    start->forceActiveFocus();
    for (const auto key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Down}) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &down);
    }
    std::vector<double> angles;
    for (const auto& s : actions.motion) angles.push_back(s.startAngle);
    // Right adds a degree while Left and Down take one away. The steps build on each other, from
    // 135 through 137 and back, because the recorder returns each value to the model before the
    // next key.
    EXPECT_EQ(angles, (std::vector<double>{136, 137, 136, 135}));

    // Assistive technologies see a slider with its name, value and range, and can step it.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(start);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Slider);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Start below"));
    ASSERT_NE(element->valueInterface(), nullptr);
    EXPECT_EQ(element->valueInterface()->currentValue().toDouble(), 135);
    EXPECT_EQ(element->valueInterface()->minimumValue().toDouble(), 70);
    EXPECT_EQ(element->valueInterface()->maximumValue().toDouble(), 150);
    ASSERT_NE(element->actionInterface(), nullptr);
    // Goes through the accessibility action, not a key, and must send a setting just the same.
    element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(actions.motion.back().startAngle, 136);
}

TEST_F(SettingsPageTest, SlidersClampAndHoldRowRule) {
    show();
    auto* start = within("startBelow", "slider");
    reveal(start);
    // One point from the edge lies outside the thumb's travel, which starts 7 in. The value must
    // stop at 70, and at 150 on the other side, and not run past the range.
    click(QPointF(rect(start).left() + 1, rect(start).center().y()));
    click(QPointF(rect(start).right() - 1, rect(start).center().y()));
    ASSERT_GE(actions.motion.size(), 2u);
    EXPECT_EQ(actions.motion[actions.motion.size() - 2].startAngle, 70);
    EXPECT_EQ(actions.motion.back().startAngle, 150);
    EXPECT_EQ(text(within("startBelow", "valueText")), QStringLiteral("150°"));

    // Early peak sends the model's other values as they are.
    model.setMotionSettings({200, 3, 5, false});
    // Forgets the clicks above, so the count below covers the switch alone.
    actions.motion.clear();
    clickItem(within("earlyPeak", "switchTrack"));
    ASSERT_EQ(actions.motion.size(), 1u);
    // 200, 3 and 5 all lie beyond their sliders' ranges. Flipping the switch must send them back
    // unclamped, or touching one control would silently change the others.
    EXPECT_EQ(actions.motion.back(), (MotionSettings{200, 3, 5, true}));
    // The readout follows the model's value and not the slider's end at 150.
    EXPECT_EQ(text(within("startBelow", "valueText")), QStringLiteral("200°"));

    // "Curtains V3" disables the hold row and explains why.
    auto* holdRow = item("holdBeforeRewind");
    EXPECT_TRUE(holdRow->isEnabled());
    model.setSelectedMode(EffectMode(FoldStyle(FoldStyle::Case::curtainsV3)));
    EXPECT_EQ(model.property("selectedMode").toString(), QStringLiteral("Curtains V3"));
    EXPECT_FALSE(holdRow->isEnabled());
    EXPECT_EQ(text(within("holdBeforeRewind", "detail")),
              QStringLiteral("Curtains V3 stays in place until you move the lid"));
    actions.motion.clear();
    // The row is disabled as a whole, so a click on the slider inside it must send nothing.
    clickItem(within("holdBeforeRewind", "slider"));
    EXPECT_TRUE(actions.motion.empty());
    model.setSelectedMode(EffectMode::off());
    EXPECT_TRUE(holdRow->isEnabled());
    EXPECT_EQ(text(within("holdBeforeRewind", "detail")), QStringLiteral("How long to hold before the effect rewinds"));
}

TEST_F(SettingsPageTest, TestAngle) {
    show();
    auto* slider = item("testAngle");
    reveal(slider);
    EXPECT_EQ(text(item("subtitle")), QStringLiteral("Lid angle sensor unavailable · drag to test"));
    // With no live angle and no test angle the diagram shows the lid at 140, the top of the test
    // range.
    EXPECT_EQ(item("lidDiagram")->property("angle").toDouble(), 140);
    model.setEffectProgress(0.25);
    EXPECT_EQ(text(item("progressText")), QStringLiteral("Effect progress · 25%"));

    // Dragging sets the test angle; the live lid moving meanwhile does not end the drag.
    model.setLidAngle(120);
    press(sliderPoint(slider, 0.5));
    // Half of 0 to 140. The press alone starts the test, without a move, and takes over from the
    // live 120.
    EXPECT_EQ(item("lidDiagram")->property("angle").toDouble(), 70);
    model.setLidAngle(121);
    moveTo(sliderPoint(slider, 12.0 / 140));
    settle();
    EXPECT_EQ(item("lidDiagram")->property("angle").toDouble(), 12);
    EXPECT_EQ(text(within("lidPreviewCard", "angleReadout")), QStringLiteral("12°"));
    // The simulated close is complete at 12 degrees. The model's own progress is still 0.25, so
    // this shows that the preview has switched to the simulation.
    EXPECT_EQ(text(item("progressText")), QStringLiteral("Effect progress · 100%"));
    EXPECT_EQ(item("progressFill")->width(), item("progressBar")->width());
    EXPECT_EQ(text(item("subtitle")), QStringLiteral("Drag the angle to test the response"));
    release(sliderPoint(slider, 12.0 / 140));
    // Letting go does not end the test: the angle stays until the sensor reports a new one.
    EXPECT_EQ(item("lidDiagram")->property("angle").toDouble(), 12);

    // After the drag, the next change of the live angle ends the test.
    model.setLidAngle(96);
    settle();
    EXPECT_EQ(item("lidDiagram")->property("angle").toDouble(), 96);
    EXPECT_EQ(item("lidDiagram")->property("accessibleText").toString(),
              QStringLiteral("Lid at 96 degrees. The effect starts below 135 degrees."));
    // Back on the live values: the model's 0.25 was never touched by the test.
    EXPECT_EQ(text(item("progressText")), QStringLiteral("Effect progress · 25%"));
    // The preview never calls the controller.
    EXPECT_TRUE(actions.motion.empty());

    // A progress of 0 still draws 3 pt of the bar.
    model.setEffectProgress(0);
    EXPECT_EQ(item("progressFill")->width(), 3);
}

TEST_F(SettingsPageTest, ModeRowFollowsTheEffectState) {
    const EffectMode origami(FoldStyle(FoldStyle::Case::origami)), curtains(FoldStyle(FoldStyle::Case::curtains));
    // One solid colour, so the middle of the thumbnail can be compared exactly however the picture
    // is scaled or cropped.
    QImage poster(64, 40, QImage::Format_RGB32);
    poster.fill(QColor(200, 40, 40));
    model.setPosters({{curtains, poster}});
    show();
    auto* thumbnail = item("modeThumbnail");
    model.setSelectedMode(origami);
    model.setEffectMode(EffectMode::off());
    // With the effect mode off, the row falls back to the selected mode.
    EXPECT_EQ(text(item("modeName")), QString::fromStdString(model.displayName(origami)));
    model.setEffectMode(curtains);
    model.setEffectEnabled(true);
    // Now the running mode is named, though origami is still the selected one.
    EXPECT_EQ(text(item("modeName")), QString::fromStdString(model.displayName(curtains)));
    EXPECT_TRUE(thumbnail->property("hasPicture").toBool());
    settle();
    // Grabbed after settling, so the thumbnail has had its chance to load and lay out the poster.
    const QImage shown = view->grabWindow();
    const QPointF centre = rect(thumbnail).center();
    EXPECT_EQ(QColor(shown.pixel(int(centre.x()), int(centre.y()))), QColor(200, 40, 40));
    // "Off" has no picture: the plain fill.
    model.setEffectMode(EffectMode::off());
    EXPECT_FALSE(thumbnail->property("hasPicture").toBool());
}

TEST_F(SettingsPageTest, SwitchesMoveOnlyWithTheModel) {
    show();
    // `calls` reads what the recorder has collected so far, and `publish` changes the model the
    // way the controller would once it has acted.
    struct Case {
        const char* name;
        std::function<std::vector<bool>()> calls;
        std::function<void(bool)> publish;
    };
    const std::vector<Case> cases = {
        {"randomMode", [this] { return actions.randomMode; }, [this](bool on) { model.setRandomMode(on); }},
        {"launchAtLogin", [this] { return actions.launchAtLogin; },
         [this](bool on) { model.setLaunchAtLoginEnabled(on); }},
    };
    for (const Case& c : cases) {
        auto* control = item(c.name);
        auto* track = within(c.name, "switchTrack");
        clickItem(track);
        EXPECT_EQ(c.calls(), std::vector<bool>{true}) << c.name;
        // The click only asks. The switch stays off until the model says otherwise, so it cannot
        // claim a state the controller did not reach.
        EXPECT_FALSE(control->property("checked").toBool()) << c.name;
        c.publish(true);
        EXPECT_TRUE(control->property("checked").toBool()) << c.name;
        clickItem(track);
        // The second click asks for the opposite of the model's value, so it sends false, and the
        // switch stays on because nothing publishes that.
        EXPECT_EQ(c.calls(), (std::vector<bool>{true, false})) << c.name;
        EXPECT_TRUE(control->property("checked").toBool()) << c.name;
    }
    // Clicking a switch's label does nothing.
    auto* random = item("randomMode");
    reveal(random);
    // A point near the row's top left corner, over the label and away from the switch track.
    click(rect(random).topLeft() + QPointF(20, 10));
    EXPECT_EQ(actions.randomMode.size(), 2u);

    // Screen recording: "Allow…" asks; "Allowed" once the controller says so.
    EXPECT_TRUE(item("allow")->isVisible());
    EXPECT_FALSE(item("allowed")->isVisible());
    clickItem(item("allow"));
    EXPECT_EQ(actions.screenRecording, 1);
    model.setScreenCapturePermission(true);
    EXPECT_FALSE(item("allow")->isVisible());
    EXPECT_TRUE(item("allowed")->isVisible());

    // Without the controller nothing is asked and nothing moves.
    model.setActions(nullptr);
    clickItem(within("randomMode", "switchTrack"));
    clickItem(within("earlyPeak", "switchTrack"));
    clickItem(within("startBelow", "slider"));
    EXPECT_EQ(actions.randomMode.size(), 2u);
    EXPECT_TRUE(actions.motion.empty());
    // Motion settings reach the model only through the recorder, which is detached here, so the
    // switch has to stay off.
    EXPECT_FALSE(item("earlyPeak")->property("checked").toBool());
}

TEST_F(SettingsPageTest, UpdatesButton) {
    ui::SettingsPageConfiguration config;
    config.showsUpdates = true;
    show(config);
    clickItem(item("checkForUpdates"));
    EXPECT_EQ(actions.updates, 1);
    model.setActions(nullptr);
    clickItem(item("checkForUpdates"));
    // Still one: with the controller detached the click is dropped.
    EXPECT_EQ(actions.updates, 1);
}

TEST_F(SettingsPageTest, SharingSwitchesWriteTheirKeys) {
    ui::SettingsPageConfiguration config;
    config.showsCrashReports = true;
    show(config);
    // A first run: both on.
    EXPECT_TRUE(item("shareCrashReports")->property("checked").toBool());
    // Each test has its own temporary folder, so neither key has been stored yet and both switches
    // show their default.
    EXPECT_TRUE(item("shareUsageStats")->property("checked").toBool());
    clickItem(within("shareCrashReports", "switchTrack"));
    clickItem(within("shareUsageStats", "switchTrack"));
    EXPECT_EQ(defaults.object("shareCrashReports"), nlohmann::json(false));
    EXPECT_EQ(defaults.object("shareUsageStats"), nlohmann::json(false));
    // Unlike the switches above, these move on the click itself, as their state is kept in the
    // defaults and not published by the controller.
    EXPECT_FALSE(item("shareCrashReports")->property("checked").toBool());
    EXPECT_FALSE(item("shareUsageStats")->property("checked").toBool());
    clickItem(within("shareCrashReports", "switchTrack"));
    EXPECT_TRUE(item("shareCrashReports")->property("checked").toBool());
    const std::vector<std::pair<std::string, bool>> expected = {{"crash", false}, {"usage", false}, {"crash", true}};
    // One call per click, in click order, each with the new value. Showing the page reports
    // nothing, or extra entries would come first.
    EXPECT_EQ(serviceCalls, expected);
}

TEST_F(SettingsPageTest, ShortcutCaps) {
    show();
    struct Case {
        const char* row;
        QStringList caps;
        const char* spoken;
    };
    for (const Case& c : {Case{"toggleShortcut", {"Super", "Alt", "L"}, "Super Alt L"},
                          Case{"offShortcut", {"Esc"}, "Escape"}}) {
        auto* caps = within(c.row, "keyCaps");
        QStringList shown;
        for (QQuickItem* cap : caps->childItems()) {
            // The row can hold other children besides the caps, and these must not count as keys.
            if (cap->objectName() != QLatin1String("keyCap")) continue;
            const QString key = cap->childItems().value(0)->property("text").toString();
            shown << key;
            // A single letter such as L needs a cap at least 36 wide, while longer names such as
            // Super or Esc need 60.
            EXPECT_GE(cap->width(), key.size() == 1 ? 36 : 60) << key.toStdString();
            EXPECT_GE(cap->height(), 34);
        }
        EXPECT_EQ(shown, c.caps);
        // One element for assistive technologies, named by the spoken label.
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(caps);
        ASSERT_NE(element, nullptr);
        // The spoken name can differ from the caps: the cap reads Esc but is announced as Escape.
        EXPECT_EQ(element->text(QAccessible::Name), QString::fromLatin1(c.spoken));
    }
}

TEST_F(SettingsPageTest, OpensAtTheTopOrAtTheEnd) {
    show();
    auto* scroll = item("settingsScroll");
    EXPECT_EQ(scroll->property("contentY").toDouble(), 0);
    ui::SettingsPageConfiguration config;
    config.opensAtEnd = true;
    show(config);
    // Looked up again because show() built a new view and the earlier pointer went with the old
    // one.
    scroll = item("settingsScroll");
    const double end = scroll->property("contentHeight").toDouble() - scroll->height();
    // The content must be taller than the window; otherwise the end and the top would be the same
    // offset and the next check would prove nothing.
    EXPECT_GT(end, 0);
    EXPECT_DOUBLE_EQ(scroll->property("contentY").toDouble(), end);
    // Shown again after scrolling up: at the end again.
    scroll->setProperty("contentY", 0);
    // Hides and shows the page's root in the same view, as opposed to building a new page, so the
    // jump to the end has to happen on each showing and not only at creation.
    view->rootObject()->setVisible(false);
    view->rootObject()->setVisible(true);
    settle();
    EXPECT_DOUBLE_EQ(scroll->property("contentY").toDouble(), end);
}

TEST_F(SettingsPageTest, IsTheWindowsSettingsTab) {
    view = std::make_unique<QQuickView>();
    // Loads the window's main view in place of the page alone, so show() cannot be used here.
    MainViewContent::expose(*view->engine(), *view->rootContext(), model, nullptr, view.get());
    view->setResizeMode(QQuickView::SizeViewToRootObject);
    view->setInitialProperties({{QStringLiteral("width"), 1440}, {QStringLiteral("height"), 900}});
    view->setSource(QUrl(QStringLiteral("qrc:/snoozle/window/MainView.qml")));
    ASSERT_EQ(view->status(), QQuickView::Ready);
    view->show();
    settle();
    // Searched directly, since item() would record a failure for a missing item and none is
    // expected yet. The page is created only once its tab is chosen.
    EXPECT_EQ(view->rootObject()->findChild<QQuickItem*>(QStringLiteral("lidResponseCard")), nullptr);
    model.setTab(AppTab::settings);
    settle();
    auto* card = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("lidResponseCard"));
    ASSERT_NE(card, nullptr);
    // Below the window's toolbar.
    EXPECT_GE(rect(card).top(), 64 + 24);
}

// Set SNOOZLE_UPDATE_REFERENCES=1 to rewrite the reference from this machine's output.
TEST_F(SettingsPageTest, PictureAt1440x900) {
    // Both optional cards and the version text are on, so the page is laid out with all its cards.
    ui::SettingsPageConfiguration config;
    config.showsCrashReports = true;
    config.showsUpdates = true;
    config.versionText = QStringLiteral("Snoozle 1.0.0");
    // Set before the page is built, so the picture shows a live lid at 96 degrees and not the text
    // for a missing sensor.
    model.setLidAngle(96);
    show(config);
    const QImage picture = view->grabWindow();
    // Checked first, so a window of the wrong size is reported as such and not as a picture that
    // differs.
    ASSERT_EQ(picture.size(), QSize(1440, 900));
    test::expectMatchesReference(picture, fs::path(SNOOZLE_TEST_REFERENCES) / "settings-page-1440x900.png");
}

}  // namespace
}  // namespace snoozle
