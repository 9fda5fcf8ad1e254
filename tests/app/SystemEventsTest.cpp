// The desktop demo, the opening after a wake, and sleep, session, display and space changes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/AppController.h"
#include "app/DesktopSystemEvents.h"
#include "tests/app/AppControllerFakes.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/FakeLogind.h"
#include "tests/support/ManualTimers.h"

namespace snoozle::test {
namespace {

// The rows fit sin²(π(t − 0.7) / 5.6): at t = 2.1 the angle is π/4 and the result 0.5, at 3.5 it
// is π/2 and the result 1. Before 0.7 s and after 6.3 s the value rests at its end.
TEST(DesktopDemoProgress, FollowsSinSquaredBetweenTheQuietEnds) {
    struct Case {
        double t;
        float expected;
    };
    const Case cases[] = {{0, 0}, {0.35, 0}, {0.7, 0}, {2.1, 0.5f}, {3.5, 1}, {4.9, 0.5f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(AppController::demoProgressAt(c.t), c.expected, 1e-6) << "t = " << c.t;
    }
    // The sine of π in floating point is not quite zero, and its square is about 1.5e-32. The late
    // end is therefore tested against a tiny bound, and for not being negative, instead of for
    // equality.
    for (const double t : {6.3, 6.5, 6.99}) {
        EXPECT_LT(AppController::demoProgressAt(t), 1e-30f) << "t = " << t;
        EXPECT_GE(AppController::demoProgressAt(t), 0.0f) << "t = " << t;
    }
}

// The rows fit (1 − elapsed / 0.9)³: 0.6 s leaves one third, whose cube is 1/27. A time before the
// start is held at 1 and one past the end at 0.
TEST(WakeReleaseProgress, EasesFromOneToZeroInNineTenthsOfASecond) {
    struct Case {
        double elapsed;
        float expected;
    };
    const Case cases[] = {{-0.1, 1}, {0, 1}, {0.45, 0.125f}, {0.6, 1.0f / 27}, {0.9, 0}, {2, 0}};
    for (const auto& c : cases) {
        EXPECT_NEAR(AppController::wakeReleaseProgressAt(c.elapsed), c.expected, 1e-6) << "elapsed = " << c.elapsed;
    }
}

TEST(ScreenSleepGate, WakesOnlyWhenEverySourceHasLetGo) {
    using Source = ScreenSleepGate::Source;
    using Change = ScreenSleepGate::Change;
    ScreenSleepGate gate;
    EXPECT_EQ(gate.set(Source::sessionLock, true), Change::asleep);
    // A change is reported for the first source that takes hold and the last that lets go; what
    // happens in between gives none.
    EXPECT_EQ(gate.set(Source::system, true), Change::none);
    EXPECT_EQ(gate.set(Source::system, false), Change::none);  // woke into a locked screen
    EXPECT_TRUE(gate.asleep());
    // Letting go of a source that never held must not wake the screen while the session lock still
    // holds, nor report a second wake once it is awake.
    EXPECT_EQ(gate.set(Source::xSaver, false), Change::none);
    EXPECT_EQ(gate.set(Source::sessionLock, false), Change::awake);
    EXPECT_EQ(gate.set(Source::desktopSaver, false), Change::none);
    EXPECT_FALSE(gate.asleep());
}

// A launched controller with the effect on and the lid sensor at a given angle.
struct SystemRig {
    // The reply and the device are set before h.launch(), because the launch starts the sensor.
    // The harness shares the same lid object, so a later change to its replies reaches the running
    // controller.
    AppController& launch(unsigned degrees, bool effectOn = true) {
        lid->replies = {angleReport(degrees)};
        h.hidDevices = std::vector<std::shared_ptr<platform::HidDevice>>{lid};
        auto& c = h.launch();
        if (effectOn) c.setEnabled(true, true);
        return c;
    }
    // Changes what the next sample will read; the controller learns nothing until the sensor is
    // sampled again or reopened.
    void setLid(unsigned degrees) { lid->replies = {angleReport(degrees)}; }
    // The lid moves through `angles`, one sensor sample every 0.1 s.
    void moveLid(std::initializer_list<unsigned> angles) {
        for (const unsigned angle : angles) {
            setLid(angle);
            h.clock += 0.1;
            h.timers.fire();
        }
    }
    // Usable only after launch(), which is when the controller hands over its handlers.
    const SystemEvents::Handlers& events() { return *h.events->handlers; }
    // Advances the media clock and fires the controller's timers once.
    void tick(double seconds) {
        h.clock += seconds;
        h.controllerTimers.fire();
    }

    ControllerHarness h;
    std::shared_ptr<FakeHidDevice> lid = std::make_shared<FakeHidDevice>();
};

// The rig is a base class here so that tests can use its members directly; it also stands alone
// where a test needs a fresh controller for each row.
class SystemEventsTest : public ::testing::Test, protected SystemRig {};

TEST_F(SystemEventsTest, TryOnDesktopSwitchesTheEffectOnAndPlaysSevenSeconds) {
    auto& c = launch(110, false);
    c.tryDesktop();
    EXPECT_TRUE(c.enabled());
    EXPECT_TRUE(h.defaults.boolValue("followLidEnabled"));
    EXPECT_TRUE(c.ui().isDemoRunning());
    EXPECT_EQ(c.demoProgress(), 0.0f);
    ASSERT_EQ(h.controllerTimers.liveCount(), 1);
    EXPECT_DOUBLE_EQ(h.controllerTimers.entries.back()->interval, 1.0 / 60.0);

    // Half of the seven seconds, where the curve has its peak.
    tick(3.5);
    ASSERT_TRUE(c.demoProgress());
    EXPECT_NEAR(*c.demoProgress(), 1.0f, 1e-6);
    EXPECT_NEAR(c.ui().effectProgress(), 1.0, 1e-6);

    // A second demo starts over with one timer.
    c.beginDesktopDemo();
    EXPECT_EQ(c.demoProgress(), 0.0f);
    EXPECT_EQ(h.controllerTimers.liveCount(), 1);

    // Counted from the restart, 6.99 s is still inside the demo and 7 s ends it. Had the first
    // start time been kept, the clock would stand at 10.49 s and the demo would be over already.
    tick(6.99);
    EXPECT_TRUE(c.ui().isDemoRunning());
    tick(0.01);
    EXPECT_FALSE(c.demoProgress());
    EXPECT_FALSE(c.ui().isDemoRunning());
    EXPECT_EQ(h.controllerTimers.liveCount(), 0);
}

TEST_F(SystemEventsTest, TryOnDesktopWithoutPermissionPlaysNothing) {
    h.permission = false;
    auto& c = launch(110, false);
    c.tryDesktop();
    EXPECT_FALSE(c.enabled());
    EXPECT_FALSE(c.ui().isDemoRunning());
    EXPECT_EQ(c.ui().statusKind(), InterfaceStatusKind::permission);
    EXPECT_EQ(h.controllerTimers.liveCount(), 0);
    // The saved switch stays off as well, so a refused try is not remembered as an effect that is
    // on.
    EXPECT_FALSE(h.defaults.boolValue("followLidEnabled"));
}

TEST_F(SystemEventsTest, TwoSleepNotificationsTearDownOnceAndTwoWakesStartOnce) {
    auto& c = launch(20);
    c.beginDesktopDemo();
    ASSERT_TRUE(lid->isOpen);

    events().willSleep();
    events().willSleep();  // the display's notification after the system's
    EXPECT_TRUE(c.isSleeping());
    EXPECT_TRUE(c.pendingWakeOpening());  // still judged by the angle before the sensor went
    EXPECT_FALSE(c.ui().isDemoRunning());
    EXPECT_EQ(h.controllerTimers.liveCount(), 0);
    EXPECT_FALSE(lid->isOpen);
    EXPECT_EQ(lid->closed, 1);
    EXPECT_TRUE(h.preview->paused);

    // Read after the teardown, so the two wakes together must add exactly one opening of the
    // device.
    const int opened = lid->opened;
    events().didWake();
    events().didWake();
    EXPECT_FALSE(c.isSleeping());
    EXPECT_EQ(lid->opened, opened + 1);
    EXPECT_TRUE(c.sensor().isPolling());
}

TEST_F(SystemEventsTest, OnlyALidAtMostTwentyFiveDegreesOwesAWakeOpening) {
    struct Case {
        unsigned degrees;
        bool effectOn;
        bool owed;
    };
    // 25 is the last angle that counts. The final row has a lid low enough but the effect off, and
    // owes nothing.
    const Case cases[] = {{20, true, true}, {25, true, true}, {30, true, false}, {20, false, false}};
    for (const auto& c : cases) {
        // A new rig for each row, because the sleep and the owed opening would carry over to the
        // next.
        SystemRig run;
        auto& controller = run.launch(c.degrees, c.effectOn);
        run.events().willSleep();
        EXPECT_EQ(controller.pendingWakeOpening(), c.owed) << c.degrees << " degrees, effect " << c.effectOn;
    }
}

TEST_F(SystemEventsTest, SleepAtTwentyDegreesOpensTheEffectAfterWake) {
    auto& c = launch(20);
    events().willSleep();
    // Sleeping only records that an opening is owed. The wake turns that debt into a progress of
    // 1, and the release starts the timer that brings it down to 0.
    ASSERT_TRUE(c.pendingWakeOpening());
    EXPECT_FALSE(c.wakeOpeningProgress());

    events().didWake();
    EXPECT_FALSE(c.pendingWakeOpening());
    EXPECT_EQ(c.wakeOpeningProgress(), 1.0f);  // held closed until the overlay's first frame
    EXPECT_NEAR(c.ui().effectProgress(), 1.0, 1e-6);
    // With no timer running, the opening cannot advance before it is released.
    EXPECT_EQ(h.controllerTimers.liveCount(), 0);

    // Called by hand, in place of the overlay's first frame.
    c.releaseWakeOpening();
    ASSERT_EQ(h.controllerTimers.liveCount(), 1);
    EXPECT_DOUBLE_EQ(h.controllerTimers.entries.back()->tolerance, 0.002);
    c.releaseWakeOpening();  // the release runs once
    EXPECT_EQ(h.controllerTimers.liveCount(), 1);

    // Half of the 0.9 s has passed, so the progress is 0.5³ = 0.125; the second half ends the
    // opening and its timer.
    tick(0.45);
    ASSERT_TRUE(c.wakeOpeningProgress());
    EXPECT_NEAR(*c.wakeOpeningProgress(), 0.125f, 1e-6);
    EXPECT_NEAR(c.ui().effectProgress(), 0.125, 1e-6);
    tick(0.45);
    EXPECT_FALSE(c.wakeOpeningProgress());
    EXPECT_EQ(h.controllerTimers.liveCount(), 0);
    EXPECT_EQ(c.ui().effectProgress(), 0.0);
}

// A locker that locks on resume: its lock tears the wake opening down within the same call.
TEST_F(SystemEventsTest, ALockDuringTheWakeOpeningTearsItDown) {
    auto& c = launch(20);
    events().willSleep();
    events().didWake();
    ASSERT_EQ(c.wakeOpeningProgress(), 1.0f);
    // didWake() has already ended the first sleep, so this call is a new sleep and not a repeat to
    // be ignored.
    events().willSleep();
    EXPECT_FALSE(c.wakeOpeningProgress());
    EXPECT_FALSE(c.hasOverlayWindow());
    EXPECT_FALSE(c.hasCaptureTask());
    EXPECT_TRUE(c.isSleeping());
}

TEST_F(SystemEventsTest, TheHotKeyTellsTheSystemEventsTheUserIsThere) {
    auto& c = launch(90);
    ASSERT_TRUE(h.hotKeys->toggle);
    const bool before = c.enabled();
    h.hotKeys->toggle();
    EXPECT_EQ(h.events->userActs, 1);
    EXPECT_NE(c.enabled(), before);
}

TEST_F(SystemEventsTest, WakingIntoAnInactiveSessionWaitsForItsReturn) {
    auto& c = launch(20);
    events().willSleep();
    events().sessionResignedActive();
    // The system is awake but the session is not in front, so the debt has to outlive this call
    // until sessionBecameActive().
    events().didWake();
    EXPECT_FALSE(c.sessionIsActive());
    EXPECT_TRUE(c.pendingWakeOpening());
    EXPECT_FALSE(c.wakeOpeningProgress());

    events().sessionBecameActive();
    EXPECT_FALSE(c.pendingWakeOpening());
    EXPECT_EQ(c.wakeOpeningProgress(), 1.0f);

    // Leaving the session during the opening owes it again.
    events().sessionResignedActive();
    EXPECT_FALSE(c.wakeOpeningProgress());
    EXPECT_TRUE(c.pendingWakeOpening());
}

TEST_F(SystemEventsTest, AWakeWithoutALidAngleDropsTheOpening) {
    auto& c = launch(20);
    events().willSleep();
    // Makes reopening the device fail. The debt is then dropped, not kept for later, since there
    // is no angle to open from.
    lid->opens = false;  // the sensor is gone after the wake
    events().didWake();
    EXPECT_FALSE(c.pendingWakeOpening());
    EXPECT_FALSE(c.wakeOpeningProgress());
}


TEST_F(SystemEventsTest, DisplayChangeResetsTheFoldState) {
    auto& c = launch(120);
    // Falls from 120 to 75 degrees within 0.6 s, which the fold state takes for a closing gesture;
    // the assertion below makes sure there is something to reset.
    moveLid({120, 115, 105, 95, 85, 75});
    ASSERT_TRUE(c.state().isClosing);
    events().displayChanged();
    EXPECT_FALSE(c.state().isClosing);
    EXPECT_FALSE(c.state().gestureStartAngle);
}

TEST_F(SystemEventsTest, CurtainsContinueTheSavedGestureAfterWake) {
    auto& c = launch(120);
    // Chosen before the lid moves, so that the whole gesture belongs to this style.
    c.changeStyle(FoldStyle(FoldStyle::Case::curtainsV3));
    ASSERT_EQ(c.style().rawValue(), "Curtains V3");
    moveLid({120, 115, 105, 95, 85, 75, 65, 55, 45, 35, 25, 20});
    ASSERT_TRUE(c.state().isClosing);
    const auto start = c.state().gestureStartAngle;
    ASSERT_TRUE(start);

    events().willSleep();
    // Sleep moves the gesture out of the fold state into a saved copy, and the wake uses that copy
    // up.
    ASSERT_TRUE(c.curtainBeforeSleep());
    EXPECT_FALSE(c.state().isClosing);

    setLid(40);  // woken with the lid further open
    h.clock += 60;
    events().didWake();
    EXPECT_FALSE(c.curtainBeforeSleep());
    // The start angle comes through unchanged although a minute has passed. With the lid at 40
    // degrees instead of 20, the continued gesture counts as opening.
    EXPECT_EQ(c.state().gestureStartAngle, start);
    EXPECT_TRUE(c.state().curtainOpening());
}

TEST_F(SystemEventsTest, SpaceChangeRefreshesTheWallpaper) {
    launch(120);
    // The launch reads the wallpaper too, so only the difference is tested.
    const int reads = h.desktopFileReads;
    events().activeSpaceChanged();
    EXPECT_EQ(h.desktopFileReads, reads + 1);
}

// The desktop's own events over a private bus with a fake logind: a sleep tears the session down
// before the delay lock goes, and the wake starts the lid sensor again.
TEST_F(SystemEventsTest, LogindSleepAndWakeReachTheController) {
    PrivateBus bus;
    if (bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon is unavailable";
    FakeLogindHost logind(bus);
    ASSERT_TRUE(logind.start());
    const QDBusConnection client = bus.connect("controller");
    // Holds the settling timer until the test fires it, which lets the state in between be checked
    // without a real delay.
    ManualTimers settle;
    auto events = std::make_shared<DesktopSystemEvents>(client, client, settle.factory());

    lid->replies = {angleReport(20)};
    h.hidDevices = std::vector<std::shared_ptr<platform::HidDevice>>{lid};
    // Built by hand instead of through launch(), because the real event source has to be in the
    // services before the controller is constructed.
    auto services = h.services();
    services.systemEvents = events;
    h.controller = std::make_unique<AppController>(false, std::move(services));
    auto& c = *h.controller;
    c.applicationDidFinishLaunching();
    c.setEnabled(true, true);
    // The delay lock must be held before the sleep is announced, or there would be no lock to see
    // released. The calls travel over a bus, hence the waiting.
    ASSERT_TRUE(waitFor([&] { return logind.logind.inhibits.load() == 1; }));
    ASSERT_TRUE(c.sensor().isPolling());

    ASSERT_TRUE(logind.prepareForSleep(true));
    ASSERT_TRUE(waitFor([&] { return c.isSleeping(); }));
    EXPECT_FALSE(c.sensor().isConnected());
    EXPECT_TRUE(c.pendingWakeOpening());
    EXPECT_TRUE(waitFor([&] { return logind.logind.inhibitorClosed(0); }));

    ASSERT_TRUE(logind.prepareForSleep(false));
    ASSERT_TRUE(waitFor([&] { return settle.liveCount() == 1; }));  // the lockers' settling time
    // The wake signal alone does not end the sleep; that happens when the settling timer fires.
    EXPECT_TRUE(c.isSleeping());
    settle.fire();
    ASSERT_TRUE(waitFor([&] { return !c.isSleeping(); }));
    EXPECT_TRUE(c.sensor().isPolling());
    EXPECT_EQ(c.wakeOpeningProgress(), 1.0f);
    // A second lock is taken after the wake, ready for the next sleep.
    EXPECT_TRUE(waitFor([&] { return logind.logind.inhibits.load() == 2; }));
    // The harness belongs to the fixture and outlives this function's locals, so the controller is
    // ended here, while the bus, the fake logind and the timers still exist.
    h.controller.reset();
}

}  // namespace
}  // namespace snoozle::test
