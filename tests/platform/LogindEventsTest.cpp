// The logind layer against a private bus with a fake logind on it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/LogindEvents.h"
#include "tests/support/FakeLogind.h"

namespace snoozle::platform {
namespace {

using test::FakeLogind;
using test::PrivateBus;
using test::sessionPath;
using test::waitFor;

// Each test begins with LogindEvents started on its own bus connection and holding its first delay
// lock. Signals are then sent from the fake logind's connection, or from another one, and the
// handlers record what got through in the counters and vectors below.
class LogindEventsTest : public ::testing::Test {
protected:
    // Runs when the fake logind is up but LogindEvents does not exist yet, so what is set here is
    // the state it finds at its start.
    virtual void beforeStart() {}
    void SetUp() override {
        if (bus_.address().isEmpty()) GTEST_SKIP() << "dbus-daemon is unavailable";
        ASSERT_TRUE(host_.start());
        // Signals sent on this connection come from the owner of logind's name, which sets them
        // apart from those of any other connection.
        logindBus_ = host_.connection();
        beforeStart();
        clientBus_ = bus_.connect("client");
        ASSERT_TRUE(clientBus_.isConnected());
        // logind hands out a delay lock as a file descriptor, which a connection without this
        // capability could not receive.
        ASSERT_TRUE(clientBus_.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing);

        LogindEvents::Handlers handlers;
        handlers.willSleep = [this] {
            ++sleeps;
            // Sampled inside the handler, because the lock must outlast it: the client still holds
            // it and the fake has not yet seen its first lock, number 0, closed.
            heldDuringTeardown = events_->holdsInhibitor() && !logind_.inhibitorClosed(0);
        };
        handlers.didWake = [this] { ++wakes; };
        handlers.activeChanged = [this](bool active) { activeChanges.push_back(active); };
        handlers.lockedChanged = [this](bool locked) { lockChanges.push_back(locked); };
        events_ = std::make_unique<LogindEvents>(clientBus_, std::move(handlers), QString("c7"));
        ASSERT_TRUE(events_->start());
        // The lock may arrive after start() has returned. Tests count on having it, so the setup
        // waits.
        ASSERT_TRUE(waitFor([this] { return events_->holdsInhibitor(); }));
    }

    // The vectors the handlers write to are declared after events_ and would be destroyed before
    // it, so the watch is ended here, while everything it uses is still alive.
    void TearDown() override { events_.reset(); }

    void emitFrom(QDBusConnection& connection, const QString& path, const QString& interface, const QString& name,
                  const QVariantList& arguments) {
        auto signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(arguments);
        ASSERT_TRUE(connection.send(signal));
    }
    // True announces that sleep is about to begin, false that the system has woken.
    void prepareForSleep(QDBusConnection& from, bool starting) {
        emitFrom(from, LogindEvents::managerPath, LogindEvents::managerInterface, "PrepareForSleep", {starting});
    }

    PrivateBus bus_;
    test::FakeLogindHost host_{bus_};
    FakeLogind& logind_ = host_.logind;
    // QDBusConnection has no default constructor, so these two are placeholders until SetUp
    // assigns the real connections.
    QDBusConnection logindBus_{QString()};
    QDBusConnection clientBus_{QString()};
    std::unique_ptr<LogindEvents> events_;
    int sleeps = 0;
    int wakes = 0;
    bool heldDuringTeardown = false;
    std::vector<bool> activeChanges;
    std::vector<bool> lockChanges;
};

TEST_F(LogindEventsTest, SleepReleasesTheDelayLockAfterTeardownAndWakeTakesANewOne) {
    EXPECT_EQ(events_->sessionPath(), sessionPath);
    EXPECT_EQ(events_->isActive(), true);
    EXPECT_EQ(logind_.inhibits.load(), 1);

    prepareForSleep(logindBus_, true);
    ASSERT_TRUE(waitFor([this] { return sleeps == 1; }));
    EXPECT_TRUE(heldDuringTeardown);
    EXPECT_FALSE(events_->holdsInhibitor());
    // The fake sees the descriptor close a little after the client lets go of it, hence the wait.
    EXPECT_TRUE(waitFor([this] { return logind_.inhibitorClosed(0); }));
    EXPECT_EQ(wakes, 0);

    prepareForSleep(logindBus_, false);
    ASSERT_TRUE(waitFor([this] { return wakes == 1; }));
    EXPECT_TRUE(waitFor([this] { return events_->holdsInhibitor(); }));
    // The second lock, number 1, was requested for the next sleep and stays open.
    EXPECT_EQ(logind_.inhibits.load(), 2);
    EXPECT_FALSE(logind_.inhibitorClosed(1));
    EXPECT_EQ(sleeps, 1);
}

TEST_F(LogindEventsTest, SignalsFromAnotherSenderAreIgnored) {
    QDBusConnection impostor = bus_.connect("impostor");
    ASSERT_TRUE(impostor.isConnected());
    prepareForSleep(impostor, true);
    emitFrom(impostor, sessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
             {QString(LogindEvents::sessionInterface), QVariantMap{{"Active", false}}, QStringList()});
    emitFrom(impostor, sessionPath, LogindEvents::sessionInterface, "Lock", {});
    // A round trip to the bus: the daemon has routed the signals above before it answers.
    impostor.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "GetId"));

    // A signal of the real logind sent after them arrives after them.
    emitFrom(logindBus_, sessionPath, LogindEvents::sessionInterface, "Unlock", {});
    prepareForSleep(logindBus_, false);
    // Signals that are ignored leave nothing to wait for. The genuine wake marks the point by
    // which they would have shown up, which gives the checks for zero and empty their meaning.
    ASSERT_TRUE(waitFor([this] { return wakes == 1; }));
    EXPECT_EQ(sleeps, 0);
    EXPECT_TRUE(events_->holdsInhibitor());
    EXPECT_FALSE(logind_.inhibitorClosed(0));
    EXPECT_TRUE(activeChanges.empty());
    // The genuine Unlock is not recorded either, since the session was not locked.
    EXPECT_TRUE(lockChanges.empty());
}

TEST_F(LogindEventsTest, SessionActivityAndLocksAreReportedOnChange) {
    const auto changed = [this](const QVariantMap& properties, const QStringList& invalidated = {}) {
        emitFrom(logindBus_, sessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                 {QString(LogindEvents::sessionInterface), properties, invalidated});
    };
    changed({{"Active", false}});
    changed({{"Active", false}});  // no change
    // Has to be in place before the signal, because an invalidated property is named without its
    // new value.
    logind_.active = true;
    changed({}, {"Active"});  // read back from the session
    emitFrom(logindBus_, sessionPath, LogindEvents::sessionInterface, "Lock", {});
    // The Lock signal and the LockedHint property feed the same state: the one set it, and the
    // other ends it.
    changed({{"LockedHint", false}});
    ASSERT_TRUE(waitFor([this] { return lockChanges.size() == 2; }));
    EXPECT_EQ(activeChanges, (std::vector<bool>{false, true}));
    EXPECT_EQ(lockChanges, (std::vector<bool>{true, false}));
}

class LockedAtStartTest : public LogindEventsTest {
    void beforeStart() override { logind_.lockedHint = true; }
};

TEST_F(LockedAtStartTest, ASessionLockedBeforeStartIsReported) {
    // Needs no wait: the state was reported by the time SetUp finished.
    EXPECT_EQ(lockChanges, (std::vector<bool>{true}));
    // A Lock signal for the state already known changes nothing; Unlock ends it.
    emitFrom(logindBus_, sessionPath, LogindEvents::sessionInterface, "Lock", {});
    emitFrom(logindBus_, sessionPath, LogindEvents::sessionInterface, "Unlock", {});
    ASSERT_TRUE(waitFor([this] { return lockChanges.size() == 2; }));
    EXPECT_EQ(lockChanges, (std::vector<bool>{true, false}));
}

TEST_F(LogindEventsTest, ANewLogindIsFollowedAndAskedForTheSessionState) {
    test::FakeLogindHost restarted(bus_, "restarted-logind");
    restarted.logind.lockedHint = true;
    QDBusConnection oldOwner = logindBus_;
    // A bus name has one owner at a time, so the first host gives it up before the second takes
    // it.
    ASSERT_TRUE(host_.releaseName());
    ASSERT_TRUE(restarted.start());
    // The new owner is asked for the lock state and for a new delay lock.
    ASSERT_TRUE(waitFor([this] { return lockChanges.size() == 1; }));
    EXPECT_EQ(lockChanges, (std::vector<bool>{true}));
    EXPECT_TRUE(waitFor([&] { return restarted.logind.inhibits.load() == 1 && events_->holdsInhibitor(); }));

    // The former owner is now just another sender.
    prepareForSleep(oldOwner, true);
    emitFrom(oldOwner, sessionPath, LogindEvents::sessionInterface, "Unlock", {});
    // As above, the round trip makes sure that the bus has routed the old owner's signals before
    // the new owner sends its own.
    oldOwner.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "GetId"));
    QDBusConnection current = restarted.connection();
    prepareForSleep(current, true);
    ASSERT_TRUE(waitFor([this] { return sleeps == 1; }));
    // The old owner's Unlock came before the sleep signal just counted, so an unchanged list shows
    // that it was dropped.
    EXPECT_EQ(lockChanges, (std::vector<bool>{true}));
}

}  // namespace
}  // namespace snoozle::platform
