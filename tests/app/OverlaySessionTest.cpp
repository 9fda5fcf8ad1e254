// The overlay capture session: preparing, starting, showing, failing and tearing down, headless.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <optional>
#include <string>

#include "app/AppController.h"
#include "app/DesktopSystemEvents.h"
#include "tests/app/AppControllerFakes.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/OverlayFakes.h"
#include "tests/support/FakeLogind.h"

namespace snoozle::test {
namespace {

// The time between two lid samples, at 30 a second. feed() moves the fake clock by this much.
constexpr double sampleInterval = 1.0 / 30;
constexpr const char* noDisplayText = "Open the laptop's built-in display to use the effect.";

// A launched controller with fake overlay services and, unless asked otherwise, the effect on.
struct OverlayRig {
    ControllerHarness h;
    // Shared with the controller's services, so the records remain readable after the controller
    // is gone.
    std::shared_ptr<FakeOverlay> overlay = std::make_shared<FakeOverlay>();
    AppController* c = nullptr;

    // Builds the controller here instead of calling launch(), because the fake overlay must be in
    // the services before the constructor takes them. A null systemEvents keeps the harness's own.
    explicit OverlayRig(bool on = true, std::shared_ptr<SystemEvents> systemEvents = nullptr) {
        auto services = h.services();
        services.overlay = overlay;
        if (systemEvents) services.systemEvents = std::move(systemEvents);
        h.controller = std::make_unique<AppController>(false, std::move(services));
        // Borrowed from the harness; it dangles once h.controller is reset.
        c = h.controller.get();
        c->applicationDidFinishLaunching();
        if (on) c->setEnabled(true, true);
    }

    // The clock moves after the sample, so the next one is seen a full interval later. Steps of
    // 1.5 degrees thus amount to 45 degrees a second.
    void feed(double angle) {
        c->sensorChanged(angle);
        h.clock += sampleInterval;
    }
    // The lid goes down far enough to start a closing gesture.
    void startClosing() {
        // Stops at the first sample that counts as closing. At most 27 samples are fed, from 140
        // down to 101.
        for (double a = 140; a > 100 && !c->state().isClosing; a -= 1.5) feed(a);
        // A fatal assertion in a helper leaves only the helper, so the test goes on and its later
        // checks may fail as well.
        ASSERT_TRUE(c->state().isClosing);
    }
    static void events() { QCoreApplication::processEvents(); }
    // Delivers the prepared engine and the filter, and runs the start sequence to the stream start.
    void prepare() {
        // The worker must run first: it builds the engine, and the event pass then carries the
        // result back to the controller. The other way round, the result would stay queued.
        h.workers.runAll();
        events();
    }
    // These three return the newest record and need at least one to exist, so tests check the list
    // first where that is in doubt.
    FakeOverlay::CaptureRecord& capture() { return *overlay->captures.back(); }
    FakeOverlay::PanelRecord& panel() { return *overlay->panels.back(); }
    FakeOverlay::RendererRecord& renderer() { return *overlay->renderers.back(); }
    // A close that brings the session live, showing its first frame.
    void goLive(bool firstFrame = true) {
        startClosing();
        prepare();
        ASSERT_FALSE(overlay->captures.empty());
        ASSERT_TRUE(capture().done);
        // The controller shows the overlay within this call, so no event pass is needed before the
        // check below.
        capture().finish();
        ASSERT_TRUE(c->hasOverlayWindow());
        if (firstFrame) renderer().completeFrame();
    }
    // The lid reopens and the overlay's drawn progress reaches zero.
    void reopenToZero() {
        for (double a = 100; a <= 140; a += 3) feed(a);
        // The fake renderer does not animate, so each round copies the target into the progress
        // and feeds a steady lid to let the controller notice. The limit of 60 rounds is two
        // seconds on the fake clock.
        for (int i = 0; i < 60 && c->hasOverlayRenderer(); ++i) {
            if (!overlay->renderers.empty()) renderer().progress = renderer().target;
            feed(140);
        }
    }
};

// ---- preparing and starting -----------------------------------------------------------------

TEST(OverlaySessionTest, SwitchingOnPreparesTheEngineOffTheMainThreadAndTheFilter) {
    OverlayRig r;
    // True although no engine has been built yet, so it tells that preparation is under way, not
    // that it has finished.
    EXPECT_TRUE(r.c->hasPreparedEngine());
    EXPECT_EQ(r.c->preparedFilterDisplay(), 7u);
    EXPECT_EQ(r.overlay->enginesMade, 0);  // waits for the worker
    r.prepare();
    EXPECT_EQ(r.overlay->enginesMade, 1);
    EXPECT_EQ(r.overlay->filtersMade, 1);
    EXPECT_EQ(r.overlay->filterWindows, std::vector<std::uint32_t>{42});  // the main window stays captured
    EXPECT_FALSE(r.c->hasCaptureTask());
}

TEST(OverlaySessionTest, ACloseStartsOneSessionThatGoesLiveOnceTheStreamRuns) {
    OverlayRig r;
    r.startClosing();
    EXPECT_TRUE(r.c->hasCaptureTask());
    // Compared after further samples: an unchanged generation means the running session was not
    // replaced.
    const int generation = r.c->generation();
    // More samples while starting start nothing more.
    r.feed(100);
    r.feed(98);
    r.prepare();
    r.feed(96);
    EXPECT_EQ(r.c->generation(), generation);
    ASSERT_EQ(r.overlay->captures.size(), 1u);
    ASSERT_EQ(r.capture().starts.size(), 1u);
    // 3024 x 1964 pixels, captured at most 2560 wide with the same aspect.
    EXPECT_EQ(r.capture().starts[0].width, 2560);
    // 1964 * 2560 / 3024 is about 1662.6, which is taken down to 1662. The renderer below still
    // gets the full 3024 x 1964, since only the capture is scaled.
    EXPECT_EQ(r.capture().starts[0].height, 1662);
    EXPECT_EQ(r.capture().starts[0].filter.displayID, 7u);
    ASSERT_EQ(r.overlay->renderers.size(), 1u);
    EXPECT_EQ(r.renderer().width, 3024);
    EXPECT_EQ(r.renderer().height, 1964);
    // The same mailbox object, which is how captured frames get from the stream to the renderer
    // without passing through the controller.
    EXPECT_EQ(r.renderer().frames, r.capture().frames);
    EXPECT_EQ(r.renderer().style, style("Duo"));
    // The panel waits, hidden, until the stream runs; Escape too.
    EXPECT_EQ(r.panel().fronts, 0);
    EXPECT_FALSE(r.c->hasOverlayWindow());
    EXPECT_FALSE(r.h.hotKeys->escape);

    r.capture().finish();
    EXPECT_TRUE(r.c->hasOverlayWindow());
    EXPECT_TRUE(r.c->hasOverlayRenderer());
    EXPECT_TRUE(r.c->hasCapture());
    EXPECT_FALSE(r.c->hasCaptureTask());
    EXPECT_TRUE(r.panel().visible);
    EXPECT_EQ(r.h.hotKeys->escapeRegistrations, 1);
    EXPECT_TRUE(r.c->isEscapeRegistered());
    ASSERT_EQ(r.renderer().immediate.size(), 1u);
    // The renderer starts at the progress the lid has reached by now, instead of animating up from
    // zero.
    EXPECT_EQ(r.renderer().immediate[0], r.c->state().progress);
    // Nothing plays before the first frame.
    EXPECT_FALSE(r.c->overlayHasFrame());
    EXPECT_TRUE(r.overlay->hidden.empty());
    EXPECT_EQ(r.c->ui().effectProgress(), 0);
}

TEST(OverlaySessionTest, TheFirstFrameHidesTheCursorOnceAndBeginsPlayback) {
    OverlayRig r;
    r.goLive(false);
    r.renderer().completeFrame();
    EXPECT_TRUE(r.c->overlayHasFrame());
    EXPECT_EQ(r.overlay->hidden, std::vector<std::uint32_t>{7});
    EXPECT_EQ(r.c->hiddenCursorDisplay(), 7u);
    // The controller clears the handler while it is being called, which completeFrame() allows for
    // by running a copy.
    EXPECT_FALSE(r.renderer().onFrame);  // later frames call nothing
    // Ten more samples, from 100 down to 86.5, to move the effect on now that a frame is there.
    for (int i = 0; i < 10; ++i) r.feed(100 - 1.5 * i);
    EXPECT_GT(r.c->ui().effectProgress(), 0);
    EXPECT_TRUE(r.renderer().motion);
    EXPECT_EQ(r.h.hotKeys->escapeRegistrations, 1);

    // Escape switches the effect off, remembered, and tears the session down.
    r.h.hotKeys->escape();
    EXPECT_FALSE(r.c->enabled());
    EXPECT_FALSE(r.h.defaults.boolValue("followLidEnabled"));
    EXPECT_FALSE(r.c->hasOverlayWindow());
    EXPECT_EQ(r.overlay->shown, std::vector<std::uint32_t>{7});
    EXPECT_FALSE(r.h.hotKeys->escape);
}

TEST(OverlaySessionTest, ACursorThatCannotBeHiddenIsNotShownAgain) {
    OverlayRig r;
    r.overlay->hideSucceeds = false;
    r.goLive();
    EXPECT_TRUE(r.c->overlayHasFrame());
    EXPECT_FALSE(r.c->hiddenCursorDisplay());
    // No hide succeeded, so the teardown must not send a show without a hide to match it.
    r.c->stopCapture();
    EXPECT_TRUE(r.overlay->shown.empty());
}

TEST(OverlaySessionTest, ReopeningPlaysBackAndStopsAtZero) {
    OverlayRig r;
    r.goLive();
    r.reopenToZero();
    EXPECT_FALSE(r.c->hasOverlayRenderer());
    EXPECT_FALSE(r.c->hasOverlayWindow());
    EXPECT_FALSE(r.c->hasCapture());
    EXPECT_FALSE(r.panel().visible);
    EXPECT_FALSE(r.panel().alive);
    EXPECT_EQ(r.renderer().endCaptures, 1);
    EXPECT_FALSE(r.renderer().alive);
    EXPECT_EQ(r.overlay->shown, std::vector<std::uint32_t>{7});
    EXPECT_FALSE(r.c->isEscapeRegistered());
    EXPECT_FALSE(r.h.hotKeys->escape);
    // The stream stops after the current event.
    EXPECT_EQ(r.capture().stops, 0);
    // On this path the stop is queued, so it takes an event pass to reach the capture. A lock,
    // tested further down, stops it within the call.
    r.events();
    EXPECT_EQ(r.capture().stops, 1);
    EXPECT_FALSE(r.capture().alive);
    EXPECT_TRUE(r.c->enabled());
    EXPECT_FALSE(r.c->lastError());
}

TEST(OverlaySessionTest, TheNextSessionReusesThePreparedEngineAndFilter) {
    OverlayRig r;
    r.goLive();
    // Holding this pointer keeps the first engine alive, so a new engine could not get the same
    // address and pass for the old one.
    const auto engine = r.renderer().engine;
    r.reopenToZero();
    r.events();
    r.goLive();
    EXPECT_EQ(r.overlay->captures.size(), 2u);
    EXPECT_EQ(r.renderer().engine, engine);
    EXPECT_EQ(r.overlay->enginesMade, 1);
    EXPECT_EQ(r.overlay->filtersMade, 1);
}

TEST(OverlaySessionTest, ThePreparedEngineIsRebuiltAfterSwitchingOffAndOn) {
    OverlayRig r;
    r.prepare();
    r.c->setEnabled(false, true);
    EXPECT_FALSE(r.c->hasPreparedEngine());
    EXPECT_FALSE(r.c->preparedFilterDisplay());
    r.c->setEnabled(true, true);
    // Runs the worker again. The first prepare() had finished an engine and a filter, so both
    // counts now reach two.
    r.prepare();
    EXPECT_EQ(r.overlay->enginesMade, 2);
    EXPECT_EQ(r.overlay->filtersMade, 2);
}

TEST(OverlaySessionTest, ADisplayChangePreparesANewFilterAndKeepsTheEngine) {
    OverlayRig r;
    r.goLive();
    // The notification carries no display, so the controller has to ask for the screen again and
    // finds 9. A filter is made for one display and must be replaced; the engine is not tied to
    // one.
    r.overlay->screen->displayID = 9;
    r.h.events->handlers->displayChanged();
    EXPECT_FALSE(r.c->hasOverlayWindow());
    EXPECT_EQ(r.c->preparedFilterDisplay(), 9u);
    r.prepare();
    EXPECT_EQ(r.overlay->filtersMade, 2);
    EXPECT_EQ(r.overlay->enginesMade, 1);
}

// ---- stopping while starting ----------------------------------------------------------------

TEST(OverlaySessionTest, StoppingWhileTheStreamStartsShowsNothing) {
    OverlayRig r;
    r.startClosing();
    r.prepare();
    ASSERT_TRUE(r.capture().done);
    r.c->stopCapture();
    EXPECT_FALSE(r.c->hasCaptureTask());
    r.capture().finish();  // the stream started anyway
    EXPECT_EQ(r.panel().fronts, 0);
    EXPECT_FALSE(r.panel().alive);
    EXPECT_FALSE(r.c->hasOverlayWindow());
    // At least one, because both the stop and the late start may end the stream.
    EXPECT_GE(r.capture().stops, 1);
    EXPECT_EQ(r.h.hotKeys->escapeRegistrations, 0);
    EXPECT_FALSE(r.c->lastError());
    // stopCapture() ends the session only; the effect itself stays switched on.
    EXPECT_TRUE(r.c->enabled());
}

TEST(OverlaySessionTest, StoppingBeforeTheEngineArrivesMakesNoPanel) {
    OverlayRig r;
    r.startClosing();
    // Only events are run here, not the worker, so the session has its capture but still lacks the
    // engine when the effect is switched off.
    r.events();  // the start sequence waits for the engine
    ASSERT_EQ(r.overlay->captures.size(), 1u);
    r.c->setEnabled(false, true);
    r.prepare();
    EXPECT_TRUE(r.overlay->panels.empty());
    EXPECT_EQ(r.capture().stops, 1);
    // The engine arrives after the switch-off, so the sequence ends before it asks the stream to
    // start.
    EXPECT_TRUE(r.capture().starts.empty());
    EXPECT_FALSE(r.c->lastError());
}

// ---- failures -------------------------------------------------------------------------------

TEST(OverlaySessionTest, AFailedFilterIsRetriedOnceWithAFreshOne) {
    OverlayRig r;
    // One entry, so the first filter fails and the second is made. Both attempts are counted
    // below.
    r.overlay->filterErrors = {"The window list changed."};
    r.goLive();
    EXPECT_EQ(r.overlay->filtersMade, 2);
    ASSERT_EQ(r.capture().starts.size(), 1u);
    EXPECT_TRUE(r.c->hasOverlayWindow());
    EXPECT_FALSE(r.c->lastError());
    EXPECT_FALSE(r.c->preparedFilterDisplay());  // the next session prepares its own
}

TEST(OverlaySessionTest, AFailedStreamStartIsRetriedWithAFreshFilter) {
    OverlayRig r;
    r.startClosing();
    r.prepare();
    // The retry runs inside this call: the capture is stopped, a new filter is made and start() is
    // called on the same capture object. The finish() further down then ends that second start.
    r.capture().finish("The stream could not start.");
    EXPECT_EQ(r.capture().stops, 1);
    EXPECT_EQ(r.overlay->filtersMade, 2);
    ASSERT_EQ(r.capture().starts.size(), 2u);
    EXPECT_EQ(r.capture().starts[1].width, 2560);
    r.capture().finish();
    EXPECT_TRUE(r.c->hasOverlayWindow());
    EXPECT_FALSE(r.c->lastError());
}

TEST(OverlaySessionTest, ASecondFailureSwitchesTheEffectOffWithItsMessage) {
    struct Case {
        const char* name;
        // Used up in order. In the last row the first filter is made, its start fails with
        // "first", and the filter for the retry fails with "No display."
        std::deque<std::optional<std::string>> filterErrors;
        std::optional<std::string> startError;
        std::optional<std::string> retryError;
        // The message of the last failure; the one that led to the retry is not shown.
        std::string message;
    };
    const Case cases[] = {
        {"both starts", {}, "first", "The capture stopped.", "The capture stopped."},
        {"filter, then start", {"bad filter"}, std::nullopt, "Start failed.", "Start failed."},
        {"start, then filter", {std::nullopt, "No display."}, "first", std::nullopt, "No display."},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        OverlayRig r;
        r.overlay->filterErrors = k.filterErrors;
        r.startClosing();
        r.prepare();
        if (k.startError) r.capture().finish(*k.startError);
        if (k.retryError) r.capture().finish(*k.retryError);
        EXPECT_FALSE(r.c->enabled());
        EXPECT_TRUE(r.h.defaults.boolValue("followLidEnabled"));
        EXPECT_EQ(r.c->lastError(), k.message);
        EXPECT_EQ(r.c->ui().statusKind(), InterfaceStatusKind::error);
        EXPECT_EQ(r.c->ui().statusText().toStdString(), k.message);
        EXPECT_TRUE(r.h.windows->window->visible);
        EXPECT_FALSE(r.c->hasCaptureTask());
        EXPECT_FALSE(r.c->hasOverlayWindow());
        EXPECT_FALSE(r.c->hasPreparedEngine());
        // Some rows fail before a panel is made, so the list is checked first. A panel that does
        // exist must never have been brought to the front.
        EXPECT_TRUE(r.overlay->panels.empty() || r.panel().fronts == 0);
    }
}

TEST(OverlaySessionTest, AnEngineThatCannotBeBuiltIsReported) {
    OverlayRig r;
    // Can be set after the effect was switched on, because the engine is only built when prepare()
    // runs the worker.
    r.overlay->engineError = "Vulkan is unavailable on this computer.";
    r.startClosing();
    r.prepare();
    EXPECT_EQ(r.c->lastError(), "Vulkan is unavailable on this computer.");
    EXPECT_FALSE(r.c->enabled());
    // The capture is made before the engine arrives, so it has to be stopped even though the
    // stream never started.
    EXPECT_EQ(r.capture().stops, 1);
    EXPECT_TRUE(r.overlay->panels.empty());
}

TEST(OverlaySessionTest, WithoutABuiltInDisplayTheEffectStopsAtOnce) {
    OverlayRig r;
    r.overlay->screen.reset();
    // Written out instead of using startClosing(), whose assertion expects the gesture to begin.
    // Here the loop ends as soon as the effect is switched off.
    for (double a = 140; a > 100 && r.c->enabled(); a -= 1.5) r.feed(a);
    EXPECT_EQ(r.c->lastError(), noDisplayText);
    EXPECT_FALSE(r.c->enabled());
    EXPECT_TRUE(r.h.defaults.boolValue("followLidEnabled"));
    EXPECT_TRUE(r.overlay->captures.empty());
}

TEST(OverlaySessionTest, AStreamFailureWhileLiveIsReportedAndTearsDown) {
    OverlayRig r;
    r.goLive();
    r.capture().failure("The display went away.");
    EXPECT_EQ(r.c->lastError(), "The display went away.");
    EXPECT_FALSE(r.c->enabled());
    EXPECT_FALSE(r.c->hasOverlayWindow());
    EXPECT_EQ(r.overlay->shown, std::vector<std::uint32_t>{7});  // the cursor comes back
    EXPECT_FALSE(r.h.hotKeys->escape);
}

TEST(OverlaySessionTest, LateResultsOfAStoppedSessionAreDropped) {
    OverlayRig r;
    r.goLive(false);
    auto& old = r.capture();
    // Copied now, because the teardown clears the renderer's handler. The capture record needs no
    // copy, as the list keeps it alive.
    auto oldFrame = r.renderer().onFrame;
    r.reopenToZero();
    ASSERT_FALSE(r.c->hasOverlayWindow());
    old.failure("late failure");
    oldFrame();
    EXPECT_TRUE(r.c->enabled());
    EXPECT_FALSE(r.c->lastError());
    // The first frame never came during the session, so a hidden cursor here could only come from
    // the late call.
    EXPECT_TRUE(r.overlay->hidden.empty());
    EXPECT_FALSE(r.c->overlayHasFrame());
}

// ---- sleep, lock and session ----------------------------------------------------------------

TEST(OverlaySessionTest, ALockTearsTheOverlayDownAtOnce) {
    OverlayRig r;
    r.goLive();
    ASSERT_TRUE(r.panel().visible);
    // The system-events layer reports a locked screen as the display going to sleep.
    r.h.events->handlers->willSleep();
    EXPECT_FALSE(r.panel().visible);
    EXPECT_FALSE(r.panel().alive);
    EXPECT_FALSE(r.c->hasOverlayWindow());
    EXPECT_EQ(r.overlay->shown, std::vector<std::uint32_t>{7});
    EXPECT_FALSE(r.h.hotKeys->escape);
    EXPECT_FALSE(r.c->preparedFilterDisplay());
    EXPECT_EQ(r.capture().stops, 1);  // within the call, before a sleep may begin
    r.events();
    // The event pass must not bring a second stop, as the queued one of a normal teardown would.
    EXPECT_EQ(r.capture().stops, 1);
    // Nothing opens again while locked.
    const auto captures = r.overlay->captures.size();
    // Both calls would normally be able to open a session; the number of captures shows that
    // neither does while asleep.
    r.c->beginDesktopDemo();
    r.c->updateEffect();
    r.events();
    EXPECT_EQ(r.overlay->captures.size(), captures);
    EXPECT_FALSE(r.c->preparedFilterDisplay());
}

TEST(OverlaySessionTest, TheSessionLockSignalTearsTheOverlayDown) {
    PrivateBus bus;
    if (bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon is unavailable";
    FakeLogindHost logind(bus);
    ASSERT_TRUE(logind.start());
    const QDBusConnection client = bus.connect("controller");
    // Uses the real system events on the private bus in place of the harness's fake, so the lock
    // travels the whole way from the D-Bus signal to the controller.
    OverlayRig r(true, std::make_shared<DesktopSystemEvents>(client, client));
    r.goLive();
    ASSERT_TRUE(r.panel().visible);

    ASSERT_TRUE(FakeLogindHost::emitFrom(logind.connection(), sessionPath, platform::LogindEvents::sessionInterface,
                                         "Lock", {}));
    // The signal arrives through the event loop at some later moment, so the test waits for its
    // effect instead of checking at once.
    ASSERT_TRUE(waitFor([&] { return !r.c->hasOverlayWindow(); }));
    EXPECT_TRUE(r.c->isSleeping());
    EXPECT_FALSE(r.panel().visible);
    EXPECT_EQ(r.overlay->shown, std::vector<std::uint32_t>{7});
    // A lid that moves while locked opens nothing.
    for (double a = 100; a > 60; a -= 1.5) r.feed(a);
    r.prepare();
    EXPECT_EQ(r.overlay->captures.size(), 1u);
    // Ends the controller while the bus, the connection and the harness's fakes still exist. r.c
    // must not be used after this.
    r.h.controller.reset();
}

TEST(OverlaySessionTest, AStreamThatStartsAfterALockNeverShows) {
    OverlayRig r;
    r.startClosing();
    r.prepare();
    r.h.events->handlers->willSleep();
    // The start was pending when the lock came and succeeds afterwards; its result must be dropped
    // and the stream stopped.
    r.capture().finish();
    EXPECT_EQ(r.panel().fronts, 0);
    EXPECT_FALSE(r.c->hasOverlayWindow());
    EXPECT_GE(r.capture().stops, 1);
}

TEST(OverlaySessionTest, ASessionChangeTearsDownAndForgetsTheFilter) {
    OverlayRig r;
    r.goLive();
    r.h.events->handlers->sessionResignedActive();
    EXPECT_FALSE(r.c->hasOverlayWindow());
    EXPECT_FALSE(r.c->preparedFilterDisplay());
    // The engine outlasts a session change while the filter does not, so becoming active again
    // only needs a new filter, which is prepared at once.
    EXPECT_TRUE(r.c->hasPreparedEngine());
    r.h.events->handlers->sessionBecameActive();
    EXPECT_EQ(r.c->preparedFilterDisplay(), 7u);
}

// ---- the panel's level ----------------------------------------------------------------------

TEST(OverlaySessionTest, ThePanelCoversTheMenuBarOnlyForCatalogStylesAndSpectral) {
    struct Case {
        const char* style;
        OverlayLevel level;
    };
    const Case cases[] = {{"Duo", OverlayLevel::aboveDock},
                          {"Spectral", OverlayLevel::aboveMenuBar},
                          {"Mercury V2", OverlayLevel::aboveMenuBar}};  // drawn by the catalog
    for (const auto& k : cases) {
        SCOPED_TRACE(k.style);
        OverlayRig r;
        // Changed before the session starts, because the first level is fixed when the panel is
        // made.
        r.c->changeStyle(style(k.style));
        EXPECT_EQ(r.c->overlayWindowLevel(), k.level);
        r.goLive();
        EXPECT_EQ(r.panel().levels.front(), k.level);
    }
}

}  // namespace
}  // namespace snoozle::test
