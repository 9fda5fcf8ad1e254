/*
 * Drives a launched AppController with simulated lid angles and checks the fold state, UI model,
 * stored defaults and usage events that result. Angles go in through sensorChanged, and the
 * fixture moves the harness clock on after each one, so gestures and rests run on simulated time.
 * The fixture clears the usage events after its setup, so a test sees only what its own steps
 * cause. Tests that need a different launch use the harness directly. The later groups work the
 * on/off switch, random picks and settings, and compare the model with what was stored.
 */
#include "app/AppController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "app/MenuModel.h"
#include "lid/EffectCategory.h"
#include "tests/app/AppControllerFakes.h"
#include "tests/app/AppTestSupport.h"

namespace snoozle {
namespace {

using test::ControllerHarness;
using test::mode;
using test::style;
using Events = std::vector<std::pair<std::string, std::string>>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double sampleInterval = 1.0 / 30;

// A launched controller with the effect switched on, fed lid samples at the sensor's rate on the
// harness clock.
struct LidFixture {
    ControllerHarness h;
    AppController* c = nullptr;

    // Pass false to start with the effect off, for tests of switching it on or of samples that
    // must be ignored.
    explicit LidFixture(bool on = true) {
        h.launch();
        // A plain pointer into the harness, which owns the controller. It dangles if a test resets
        // or relaunches h.controller, so tests that relaunch do not use this fixture.
        c = h.controller.get();
        if (on) c->setEnabled(true, true);
        h.usage->events.clear();
    }

    // The sample is taken at the current time and the clock moves afterwards, so the next sample
    // or action comes one interval later. An empty angle is a reading without a value.
    void feed(std::optional<double> angle) {
        c->sensorChanged(angle);
        h.clock += sampleInterval;
    }
    // Down from `from` to `to` at 45 degrees per second, then `restSamples` at rest.
    void close(double from, double to, int restSamples = 0) {
        // The end angle is not part of the slope: from 140 to 95 this feeds 30 samples, the last
        // at 96.5. Only the rest samples feed `to` itself.
        for (double a = from; a > to; a -= 1.5) feed(a);
        for (int i = 0; i < restSamples; ++i) feed(to);
    }
    void reopen(double from, double to) {
        // Opens at 3 degrees a sample, twice the closing speed. `to` is fed only if the steps land
        // on it: from 60 to 140 the last sample is 138.
        for (double a = from; a <= to; a += 3) feed(a);
    }
    // Leaves out other usage events, such as those for switching random mode, so tests can count
    // gestures alone.
    Events lidCloses() const {
        Events found;
        for (const auto& event : h.usage->events)
            if (event.first == "lid_close") found.push_back(event);
        return found;
    }
};

// ---- lid samples ------------------------------------------------------------------------------

TEST(LidEffectsTest, RecordedCloseDrivesTheFoldStateAndRecordsOneClose) {
    LidFixture f;
    // The same samples fed to a fold state of our own, reset as switching on resets it.
    FoldState reference(MotionSettings(), style("Duo"));
    reference.reset(std::nullopt, f.h.clock);

    bool sawClosing = false;
    const auto check = [&](double angle) {
        // The reference goes first because feed() moves the clock; both states must see the angle
        // at the same time for the exact comparisons to hold.
        reference.sample(angle, f.h.clock);
        f.feed(angle);
        const FoldState& state = f.c->state();
        EXPECT_EQ(state.isClosing, reference.isClosing) << angle;
        EXPECT_EQ(state.gestureStartAngle, reference.gestureStartAngle) << angle;
        EXPECT_EQ(state.presentation, reference.presentation) << angle;
        EXPECT_EQ(state.progress, reference.progress) << angle;
        EXPECT_EQ(f.c->ui().lidAngle(), angle);
        // Without this the test would also pass if both states stayed idle throughout.
        sawClosing = sawClosing || state.isClosing;
    };
    // A full cycle: 80 samples down to 21.5, a rest of 40 / 30 = 1.33 s at 20, then back up to
    // 140.
    for (double a = 140; a > 20; a -= 1.5) check(a);
    for (int i = 0; i < 40; ++i) check(20);
    for (double a = 20; a <= 140; a += 3) check(a);

    EXPECT_TRUE(sawClosing);
    EXPECT_EQ(f.lidCloses(), (Events{{"lid_close", "Duo"}}));
    // No overlay showed a frame, so the effect never produced progress.
    EXPECT_EQ(f.c->ui().effectProgress(), 0);
}

// With the effect off the angle still reaches the UI model, but no gesture starts and no close is
// recorded.
TEST(LidEffectsTest, SamplesOnlyResetTheFoldStateWhileTheEffectIsOff) {
    LidFixture f(false);
    f.close(140, 20, 5);
    EXPECT_FALSE(f.c->state().isClosing);
    EXPECT_FALSE(f.c->state().gestureStartAngle);
    EXPECT_EQ(f.c->ui().lidAngle(), 20);
    EXPECT_TRUE(f.h.usage->events.empty());

    // A sample without an angle reaches the model too.
    f.feed(std::nullopt);
    EXPECT_EQ(f.c->ui().lidAngle(), std::nullopt);
}

TEST(LidEffectsTest, ClosingTwiceWithoutReopeningRecordsEachGesture) {
    LidFixture f;
    // The rest lasts 40 / 30 = 1.33 s against a default hold duration of 0.85, so the first
    // gesture is over before the second begins.
    f.close(140, 95, 40);  // rests past the hold time: the effect plays back
    EXPECT_FALSE(f.c->state().isClosing);
    f.close(95, 60);  // a second gesture of the same close
    EXPECT_TRUE(f.c->state().isClosing);
    EXPECT_EQ(f.lidCloses().size(), 2u);
}

TEST(LidEffectsTest, ADesktopDemoOverridesTheLid) {
    LidFixture f;
    // With random mode on, a close would normally pick a style, so an empty pick below shows that
    // the demo kept the lid out.
    f.c->setRandomMode(true);
    const double started = f.h.clock;
    f.c->beginDesktopDemo();
    ASSERT_TRUE(f.c->demoProgress());
    f.close(140, 60);
    // The samples only reset the fold state; the demo shows the selected style.
    EXPECT_FALSE(f.c->state().isClosing);
    EXPECT_TRUE(f.lidCloses().empty());
    EXPECT_FALSE(f.c->randomLidStyle());
    EXPECT_EQ(f.c->shownStyle().rawValue(), "Duo");

    // Its progress is the displayed progress.
    f.h.clock = started + 3.5;  // the demo's peak
    // Moving the clock does not by itself update the model; the controller's timers are fired by
    // hand to make it look at the new time.
    f.h.controllerTimers.fire();
    ASSERT_TRUE(f.c->demoProgress());
    EXPECT_EQ(f.c->ui().effectProgress(), static_cast<double>(*f.c->demoProgress()));
    EXPECT_GT(f.c->ui().effectProgress(), 0);

    // Switching off ends it.
    f.c->setEnabled(false, true);
    EXPECT_FALSE(f.c->demoProgress());
    EXPECT_FALSE(f.c->ui().isDemoRunning());
    EXPECT_EQ(f.c->ui().effectProgress(), 0);
}

// ---- random mode ---------------------------------------------------------------------------

TEST(LidEffectsTest, RandomModePicksOnceEveryCloseAndNeverTheShownStyle) {
    LidFixture f;
    unsigned seed = 7;
    // A fixed seed makes each run draw the same picks. The shift skips the low bits, which repeat
    // quickly in this kind of generator. The seed is captured by reference, so the sequence
    // carries on from call to call.
    f.c->ui().setRandomSource([&seed](std::size_t count) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::size_t>(seed >> 8) % count;
    });
    f.c->setRandomMode(true);
    EXPECT_EQ(f.h.defaults.boolValue("randomMode"), true);

    // The style on show before each round: the selected one at first, then the previous round's
    // pick, which the next pick must differ from.
    std::string shown = "Duo";
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // Each round counts its own two closes, so the events of the round before must go.
        f.h.usage->events.clear();
        // The gesture plays back during the rest, yet the pick stays, because the lid has not
        // reopened.
        f.close(140, 95, 40);
        ASSERT_TRUE(f.c->randomLidStyle());
        const FoldStyle pick = *f.c->randomLidStyle();
        EXPECT_NE(std::string(pick.rawValue()), shown);
        // The fold state, the UI model and the shown style must agree on the pick; the selected
        // style is checked after the loop.
        EXPECT_EQ(f.c->state().style, pick);
        EXPECT_EQ(f.c->ui().effectMode(), EffectMode(pick));
        EXPECT_EQ(f.c->shownStyle(), pick);

        // Closing again before the lid reopens keeps the pick.
        f.close(95, 60);
        EXPECT_EQ(f.c->randomLidStyle(), pick);
        EXPECT_EQ(f.lidCloses(), (Events{{"lid_close", pick.cardID()}, {"lid_close", pick.cardID()}}));

        f.reopen(60, 140);
        // reopen() stops at 138, so this sample brings the lid fully back to 140 before the next
        // round.
        f.feed(140);
        shown = std::string(pick.rawValue());
    }
    // The selected style itself never changed.
    EXPECT_EQ(f.c->style().rawValue(), "Duo");
    EXPECT_EQ(f.c->ui().selectedMode(), mode("Duo"));

    // Switching random mode off drops the pick and puts the selected style back in the fold state
    // and the model at once, without waiting for a lid movement.
    f.c->setRandomMode(false);
    EXPECT_FALSE(f.c->randomLidStyle());
    EXPECT_EQ(f.c->state().style.rawValue(), "Duo");
    EXPECT_EQ(f.c->ui().effectMode(), mode("Duo"));
    EXPECT_EQ(f.h.usage->events.back(), (std::pair<std::string, std::string>{"random_off", ""}));
    EXPECT_FALSE(f.c->lidCycle().origin());
}

TEST(LidEffectsTest, RandomModeWithOneUsableStyleKeepsIt) {
    // LidFixture launches in its constructor, which would be too late to replace the catalog, so
    // this test sets up the harness itself.
    ControllerHarness h;
    h.catalog = test::catalogWith({"Duo"});
    h.launch();
    AppController& c = *h.controller;
    c.setEnabled(true, true);
    c.setRandomMode(true);
    // The same slope as LidFixture::close, ending at 96.5 and so well below the default start
    // angle of 135.
    for (double a = 140; a > 95; a -= 1.5) {
        c.sensorChanged(a);
        h.clock += sampleInterval;
    }
    // Only the shown style is usable: it is picked again.
    EXPECT_EQ(c.shownStyle().rawValue(), "Duo");
    EXPECT_EQ(c.ui().effectMode(), mode("Duo"));
}

// ---- switching -----------------------------------------------------------------------------

TEST(LidEffectsTest, SwitchingResetsTheFoldStateAndRemembersTheChoice) {
    LidFixture f(false);
    AppController& c = *f.c;
    // No choice is stored before the first switch, which differs from a stored false.
    EXPECT_FALSE(f.h.defaults.object("followLidEnabled").has_value());

    c.setEnabled(true, true);
    EXPECT_TRUE(c.enabled());
    EXPECT_TRUE(c.ui().isEffectEnabled());
    EXPECT_EQ(c.ui().effectMode(), mode("Duo"));
    EXPECT_EQ(f.h.defaults.boolValue("followLidEnabled"), true);
    // `held` is the number of activities open now and `begun` the number ever started. Switching
    // on twice must leave `begun` at 1, and switching off must bring `held` to 0.
    EXPECT_EQ(f.h.activity->held, 1);
    EXPECT_EQ(f.h.activity->reasons, std::vector<std::string>{"Monitor lid gestures in the background"});
    ASSERT_NE(c.pauseItem(), nullptr);
    EXPECT_EQ(c.pauseItem()->title(), QString("Turn effect off"));

    f.close(140, 100);
    ASSERT_TRUE(c.state().isClosing);
    // Switching on again runs the whole sequence: the gesture is forgotten, one activity is kept.
    c.setEnabled(true, true);
    EXPECT_FALSE(c.state().isClosing);
    EXPECT_FALSE(c.state().gestureStartAngle);
    EXPECT_EQ(f.h.activity->begun, 1);

    f.close(140, 100);
    ASSERT_TRUE(c.state().isClosing);
    c.setEnabled(false, true);
    EXPECT_FALSE(c.enabled());
    EXPECT_FALSE(c.state().isClosing);
    EXPECT_EQ(c.ui().effectMode(), EffectMode::off());
    EXPECT_FALSE(c.ui().isEffectEnabled());
    // Compares the stored object itself, so that a saved false is not confused with a missing
    // value.
    EXPECT_EQ(f.h.defaults.object("followLidEnabled"), nlohmann::json(false));
    EXPECT_EQ(f.h.activity->held, 0);
    EXPECT_FALSE(c.holdsSensorActivity());
    EXPECT_EQ(c.pauseItem()->title(), QString("Turn effect on"));

    // A switch that is not remembered (a capture error) leaves the stored choice.
    c.setEnabled(true, true);
    // The second argument says whether to store the choice. The effect is now off while the stored
    // value remains true.
    c.setEnabled(false, false);
    EXPECT_EQ(f.h.defaults.boolValue("followLidEnabled"), true);
}

TEST(LidEffectsTest, TheUIPreviewModeAsksOnlyTheModelForPermission) {
    ControllerHarness h;
    h.launch(true);
    AppController& c = *h.controller;
    // The harness permission and the model's permission are set to opposite values in both halves,
    // so each result shows that the model's value decides.
    h.permission = true;
    c.ui().setScreenCapturePermission(false);
    c.setEnabled(true, true);
    EXPECT_FALSE(c.enabled());
    EXPECT_EQ(c.ui().statusKind(), InterfaceStatusKind::permission);

    h.permission = false;
    c.ui().setScreenCapturePermission(true);
    c.setEnabled(true, true);
    EXPECT_TRUE(c.enabled());
    EXPECT_EQ(h.activity->begun, 0);  // no background activity for screenshots
}

TEST(LidEffectsTest, SwitchingOffForgetsTheRandomPick) {
    LidFixture f;
    f.c->setRandomMode(true);
    f.close(140, 100);
    // Makes sure there is a pick to forget; otherwise the checks after switching off would prove
    // nothing.
    ASSERT_TRUE(f.c->randomLidStyle());
    f.c->setEnabled(false, true);
    EXPECT_FALSE(f.c->randomLidStyle());
    EXPECT_EQ(f.c->state().style.rawValue(), "Duo");
    EXPECT_FALSE(f.c->lidCycle().origin());
}

// A refusal shows in the model's status and stores that the user was prompted, but it stores no
// on/off choice and starts no background activity.
TEST(LidEffectsTest, RefusedPermissionLeavesTheEffectAsItWas) {
    LidFixture f(false);
    f.h.permission = false;
    f.c->setEnabled(true, true);
    EXPECT_FALSE(f.c->enabled());
    EXPECT_FALSE(f.c->ui().hasScreenCapturePermission());
    EXPECT_EQ(f.c->ui().statusKind(), InterfaceStatusKind::permission);
    EXPECT_EQ(f.c->ui().statusText(), QString("Allow screen recording to use this effect on your desktop."));
    EXPECT_FALSE(f.h.defaults.object("followLidEnabled").has_value());
    EXPECT_EQ(f.h.defaults.boolValue("screenCapturePrompted"), true);
    EXPECT_EQ(f.h.activity->begun, 0);

    // Selecting a style still selects it.
    f.c->setEffectMode(mode("Origami"));
    EXPECT_EQ(f.c->style().rawValue(), "Origami");
    EXPECT_EQ(f.c->ui().selectedMode(), mode("Origami"));
    EXPECT_EQ(f.h.defaults.string("style"), "Origami");
    EXPECT_FALSE(f.c->enabled());
    EXPECT_EQ(f.c->ui().statusKind(), InterfaceStatusKind::permission);
}

TEST(LidEffectsTest, SelectingAModeSwitchesTheEffectOn) {
    LidFixture f(false);
    AppController& c = *f.c;
    // An inspected style is set first to show that selecting a mode clears it.
    c.ui().setInspected(mode("Curtains"));
    c.setEffectMode(mode("Frozen V2"));
    EXPECT_TRUE(c.enabled());
    EXPECT_EQ(c.ui().inspected(), std::nullopt);
    EXPECT_EQ(c.ui().selectedMode(), mode("Frozen V2"));
    EXPECT_EQ(c.ui().effectMode(), mode("Frozen V2"));
    // Storage and usage events use the card ID, which differs from the raw value "Frozen V2". For
    // Origami the two are the same.
    EXPECT_EQ(f.h.defaults.string("style"), "frozen.window.2");
    EXPECT_EQ(f.h.usage->events, (Events{{"effect_select", "frozen.window.2"}}));

    // Choosing "off" stores the switch but keeps the selected style, and it records no further
    // usage event.
    c.setEffectMode(EffectMode::off());
    EXPECT_FALSE(c.enabled());
    EXPECT_EQ(c.ui().selectedMode(), mode("Frozen V2"));
    EXPECT_EQ(f.h.defaults.object("followLidEnabled"), nlohmann::json(false));
    EXPECT_EQ(f.h.usage->events.size(), 1u);
}

TEST(LidEffectsTest, RandomPickInTheGalleryChangesTheStyleOnly) {
    LidFixture f(false);
    // Drawing index 0 each time makes the pick repeatable; even the first candidate must not be
    // the current style.
    f.c->ui().setRandomSource([](std::size_t) { return std::size_t{0}; });
    f.c->ui().setInspected(mode("Curtains"));
    f.c->pickRandomEffect();
    EXPECT_NE(f.c->style().rawValue(), "Duo");
    EXPECT_EQ(f.c->ui().selectedMode(), EffectMode(f.c->style()));
    EXPECT_EQ(f.c->ui().inspected(), std::nullopt);
    EXPECT_FALSE(f.c->enabled());
    EXPECT_EQ(f.c->ui().effectMode(), EffectMode::off());
    EXPECT_TRUE(f.h.usage->events.empty());
}

// ---- settings ----------------------------------------------------------------------------

TEST(LidEffectsTest, FavouritesAndCategoryPersist) {
    ControllerHarness h;
    h.launch();
    AppController& c = *h.controller;
    // Duo is added and removed again, and "off" cannot be a favourite, so it leaves neither an
    // event nor a stored entry.
    c.toggleFavorite(mode("Origami"));
    c.toggleFavorite(mode("Frozen V2"));
    c.toggleFavorite(mode("Duo"));
    c.toggleFavorite(mode("Duo"));
    c.toggleFavorite(EffectMode::off());
    EXPECT_EQ(h.usage->events, (Events{{"favorite_add", "Origami"},
                                       {"favorite_add", "frozen.window.2"},
                                       {"favorite_add", "Duo"},
                                       {"favorite_remove", "Duo"}}));

    // Stored in gallery order.
    std::vector<std::string> expected;
    for (const auto& listed : EffectMode::galleryOrder()) {
        const auto raw = listed.rawValue();
        if (raw == "Origami" || raw == "Frozen V2") expected.push_back(listed.foldStyle->cardID());
    }
    EXPECT_EQ(h.defaults.stringArray("favorites"), expected);

    c.setCategory(EffectCategory::lightAndMotion);
    EXPECT_EQ(c.ui().category(), EffectCategory::lightAndMotion);
    EXPECT_EQ(h.defaults.string("category"), "lightAndMotion");

    // The next launch reads both back.
    h.controller.reset();
    h.launch();
    EXPECT_EQ(h.controller->ui().favorites(), (AppUIModel::ModeSet{mode("Origami"), mode("Frozen V2")}));
    EXPECT_EQ(h.controller->ui().category(), EffectCategory::lightAndMotion);
}

TEST(LidEffectsTest, SettingsTabOpeningIsRecordedOnce) {
    ControllerHarness h;
    h.launch();
    h.controller->showTab(AppTab::settings);
    // Showing the tab that is already open adds no second event.
    h.controller->showTab(AppTab::settings);
    h.controller->showTab(AppTab::effects);
    EXPECT_EQ(h.controller->ui().tab(), AppTab::effects);
    EXPECT_EQ(h.usage->events, (Events{{"settings_open", ""}}));
}

struct MotionCase {
    const char* name;
    MotionSettings requested;
    MotionSettings applied;
    // Whether a gesture in progress is dropped when the settings are applied.
    bool resets;
};

TEST(LidEffectsTest, MotionSettingsAreLimitedAndResetTheGestureOnlyWhenTheyMatter) {
    const MotionSettings base;  // 135, 1.0, 0.85, no early peak
    // The rows show the ranges: 70 to 150 for the start angle, 0.6 to 1.5 for sensitivity, 0.25 to
    // 1.8 for the hold. Finite values are moved to the nearest end, so 400 becomes 150. NaN and
    // infinities are not clamped but replaced field by field with the current value, so {nan, 1.2,
    // 0.5} becomes {135, 1.2, 0.5}. The early peak alone does not reset a gesture.
    const std::vector<MotionCase> cases = {
        {"unchanged", base, base, false},
        {"early peak only", {135, 1.0, 0.85, true}, {135, 1.0, 0.85, true}, false},
        {"hold duration", {135, 1.0, 1.2, false}, {135, 1.0, 1.2, false}, true},
        {"start angle", {120, 1.0, 0.85, false}, {120, 1.0, 0.85, false}, true},
        {"sensitivity", {135, 1.3, 0.85, false}, {135, 1.3, 0.85, false}, true},
        {"below the ranges", {10, 0.1, 0.0, false}, {70, 0.6, 0.25, false}, true},
        {"above the ranges", {400, 9, 60, false}, {150, 1.5, 1.8, false}, true},
        {"not numbers keep the current values", {nan, nan, nan, false}, base, false},
        {"infinities keep the current values", {inf, -inf, inf, true}, {135, 1.0, 0.85, true}, false},
        {"one bad value among good ones", {nan, 1.2, 0.5, false}, {135, 1.2, 0.5, false}, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A new fixture for each row, because the rows assume the defaults as current values and a
        // gesture still running.
        LidFixture f;
        // Ends at 111.5 with no rest, so the gesture is still in progress when the settings
        // change.
        f.close(140, 110);
        ASSERT_TRUE(f.c->state().isClosing);

        f.c->setMotionSettings(row.requested);
        EXPECT_EQ(f.c->state().settings, row.applied);
        EXPECT_EQ(f.c->ui().motionSettings(), row.applied);
        // Reads the settings back from storage, so the limited values must have been saved and not
        // the requested ones.
        EXPECT_EQ(MotionSettings(f.h.defaults), row.applied);
        EXPECT_EQ(f.h.defaults.doubleValue("motionStartAngle"), row.applied.startAngle);
        EXPECT_EQ(f.c->state().isClosing, !row.resets);
    }
}

}  // namespace
}  // namespace snoozle
