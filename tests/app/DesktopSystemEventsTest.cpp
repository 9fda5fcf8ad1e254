// The desktop's sleep and lock sources together, against a private bus (fake logind and screen
// saver) and a private X server.
#include <gtest/gtest.h>

#include <QDBusAbstractAdaptor>
#include <QDBusVirtualObject>
#include <QKeyEvent>

#include <xcb/xcb.h>

#include <atomic>
#include <memory>

#include "app/DesktopSystemEvents.h"
#include "platform/DesktopScreenSaver.h"
#include "platform/x11/XConnection.h"
#include "tests/platform/XvfbServer.h"
#include "tests/support/FakeLogind.h"
#include "tests/support/ManualTimers.h"

namespace snoozle::test {
namespace {

// The desktop's screen saver: GetActive answers `active`.
class FakeScreenSaver final : public QDBusVirtualObject {
public:
    std::atomic<bool> active{false};
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "GetActive") return false;
        connection.send(message.createReply(QVariant(active.load())));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

class DesktopSystemEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (bus_.address().isEmpty()) GTEST_SKIP() << "dbus-daemon is unavailable";
        if (!x_.running()) GTEST_SKIP() << "Xvfb is unavailable";
        ASSERT_TRUE(logind_.start());
        saverBus_ = bus_.connect("fake-saver");
        ASSERT_TRUE(saverBus_.registerVirtualObject(platform::DesktopScreenSaver::objectPath, &saver_));
        ASSERT_TRUE(saverBus_.registerService(platform::DesktopScreenSaver::serviceName));
        client_ = bus_.connect("client");
    }
    void TearDown() override { events_.reset(); }

    void observe() {
        qputenv("XDG_SESSION_ID", "c7");
        events_ = std::make_unique<DesktopSystemEvents>(client_, client_, timers_.factory());
        SystemEvents::Handlers handlers;
        handlers.willSleep = [this] { ++sleeps; };
        handlers.didWake = [this] { ++wakes; };
        events_->observe(std::move(handlers));
    }
    bool emitLogind(const QString& path, const QString& interface, const QString& name, const QVariantList& args) {
        return FakeLogindHost::emitFrom(logind_.connection(), path, interface, name, args);
    }
    bool lock() { return emitLogind(sessionPath, platform::LogindEvents::sessionInterface, "Lock", {}); }
    // Lets every queued bus message through: a call that the logind fake answers after them.
    void settleBus() {
        client_.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "GetId"));
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    PrivateBus bus_;
    XvfbServer x_{160, 100};
    FakeLogindHost logind_{bus_};
    FakeScreenSaver saver_;
    QDBusConnection saverBus_{QString()};
    QDBusConnection client_{QString()};
    ManualTimers timers_;
    std::unique_ptr<DesktopSystemEvents> events_;
    int sleeps = 0;
    int wakes = 0;
};

// Each source already says "locked" before Snoozle starts: the screen counts as asleep.
TEST_F(DesktopSystemEventsTest, ALockInPlaceAtStartCounts) {
    enum class Source { logindHint, desktopSaver, xSaver };
    for (const Source source : {Source::logindHint, Source::desktopSaver, Source::xSaver}) {
        SCOPED_TRACE(static_cast<int>(source));
        sleeps = wakes = 0;
        logind_.logind.lockedHint = source == Source::logindHint;
        saver_.active = source == Source::desktopSaver;
        platform::XConnection x;
        xcb_force_screen_saver(x.get(), source == Source::xSaver ? XCB_SCREEN_SAVER_ACTIVE : XCB_SCREEN_SAVER_RESET);
        x.sync();

        observe();
        EXPECT_TRUE(waitFor([this] { return events_->asleep(); }));
        EXPECT_EQ(sleeps, 1);
        EXPECT_EQ(wakes, 0);
        events_.reset();
    }
    // Nothing locked: nothing held.
    logind_.logind.lockedHint = false;
    saver_.active = false;
    platform::XConnection x;
    xcb_force_screen_saver(x.get(), XCB_SCREEN_SAVER_RESET);
    x.sync();
    sleeps = 0;
    observe();
    settleBus();
    EXPECT_FALSE(events_->asleep());
    EXPECT_EQ(sleeps, 0);
}

// The screen saver's owner is followed: a new owner is asked for its state, signals of a former
// owner no longer count, and a vanished owner holds nothing.
TEST_F(DesktopSystemEventsTest, TheScreenSaverOwnerIsFollowed) {
    observe();
    settleBus();
    EXPECT_FALSE(events_->locked());

    FakeScreenSaver replacement;
    replacement.active = true;
    QDBusConnection replacementBus = bus_.connect("replacement-saver");
    ASSERT_TRUE(replacementBus.registerVirtualObject(platform::DesktopScreenSaver::objectPath, &replacement));
    ASSERT_TRUE(saverBus_.unregisterService(platform::DesktopScreenSaver::serviceName));
    ASSERT_TRUE(replacementBus.registerService(platform::DesktopScreenSaver::serviceName));
    ASSERT_TRUE(waitFor([this] { return events_->locked(); }));

    // The former owner says the saver went off: not its say any more.
    auto off = QDBusMessage::createSignal(platform::DesktopScreenSaver::objectPath,
                                          platform::DesktopScreenSaver::serviceName, "ActiveChanged");
    off << false;
    ASSERT_TRUE(saverBus_.send(off));
    settleBus();
    EXPECT_TRUE(events_->locked());

    ASSERT_TRUE(replacementBus.unregisterService(platform::DesktopScreenSaver::serviceName));
    EXPECT_TRUE(waitFor([this] { return !events_->locked(); }));
    replacementBus.unregisterObject(platform::DesktopScreenSaver::objectPath);
}

// A locker that never says it unlocked: acting on Snoozle ends the lock, the hot key or input in
// one of its windows; a later Lock counts again.
TEST_F(DesktopSystemEventsTest, ALockWithoutUnlockEndsWhenTheUserActsOnSnoozle) {
    struct Case {
        const char* name;
        std::function<void(DesktopSystemEvents&)> act;
    };
    QObject window;
    const Case cases[] = {
        {"hot key", [](DesktopSystemEvents& e) { e.userActed(); }},
        {"key press in a window",
         [&window](DesktopSystemEvents&) {
             QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
             QCoreApplication::sendEvent(&window, &press);
         }},
    };
    observe();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int sleptBefore = sleeps, wokeBefore = wakes;
        ASSERT_TRUE(lock());
        ASSERT_TRUE(waitFor([this] { return events_->asleep(); }));
        EXPECT_EQ(sleeps, sleptBefore + 1);
        c.act(*events_);
        EXPECT_FALSE(events_->asleep());
        EXPECT_EQ(wakes, wokeBefore + 1);
    }
    // Input while not locked changes nothing.
    events_->userActed();
    EXPECT_EQ(wakes, 2);
}

// After a wake the sources settle first: a locker that locks on resume, by signal or only in its
// state, keeps the screen asleep; without one the wake comes when the settling time is over.
TEST_F(DesktopSystemEventsTest, TheWakeWaitsForLockersThatLockOnResume) {
    enum class Arrives { nothing, lockSignal, lockedHintOnly, desktopSaverOnly };
    for (const Arrives arrives : {Arrives::nothing, Arrives::lockSignal, Arrives::lockedHintOnly, Arrives::desktopSaverOnly}) {
        SCOPED_TRACE(static_cast<int>(arrives));
        logind_.logind.lockedHint = false;
        saver_.active = false;
        sleeps = wakes = 0;
        observe();
        settleBus();
        ASSERT_TRUE(logind_.prepareForSleep(true));
        ASSERT_TRUE(waitFor([this] { return sleeps == 1; }));

        if (arrives == Arrives::lockedHintOnly) logind_.logind.lockedHint = true;
        if (arrives == Arrives::desktopSaverOnly) saver_.active = true;
        ASSERT_TRUE(logind_.prepareForSleep(false));
        if (arrives == Arrives::lockSignal) ASSERT_TRUE(lock());
        if (arrives != Arrives::nothing) EXPECT_TRUE(waitFor([this] { return events_->locked(); }));
        settleBus();
        EXPECT_EQ(wakes, 0);  // still settling
        timers_.fire();
        settleBus();
        EXPECT_EQ(wakes, arrives == Arrives::nothing ? 1 : 0);
        EXPECT_EQ(events_->asleep(), arrives != Arrives::nothing);
        events_.reset();
    }
}

}  // namespace
}  // namespace snoozle::test
