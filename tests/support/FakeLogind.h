/*
 * Starts a separate dbus-daemon and answers logind calls on it, so code that talks to logind can
 * be tested without the system's own. A test creates the bus, then a host on it, and calls start
 * before the code under test connects. Calls are answered on the host's worker thread, while the
 * test changes the session's state and sends signals from its own. Each inhibitor is a pipe whose
 * read end stays here, which shows when the other side lets go.
 */
#pragma once

// A bus daemon of the test's own and a fake logind on it.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/LogindEvents.h"
#include "tests/support/TempDir.h"

namespace snoozle::test {

using platform::LogindEvents;

// Session lookups are answered with this path, and property reads are accepted on it.
inline constexpr const char* sessionPath = "/org/freedesktop/login1/session/c7";

// Runs the event loop until `done` holds or two seconds pass.
inline bool waitFor(const std::function<bool()>& done) {
    // The condition is checked before the deadline, so one that already holds returns at once
    // without running any events.
    QDeadlineTimer deadline(2000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// A bus daemon of the test's own, on a socket in a temporary folder.
class PrivateBus {
public:
    // Leaves the address empty when the daemon is missing or doesn't start, which a test can check
    // before connecting.
    PrivateBus() {
        const auto config = folder_.path() / "bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type>\n"
                              << "<listen>unix:dir=" << folder_.path().string() << "</listen>\n"
                              << "<auth>EXTERNAL</auth>\n"
                                 "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        const QString program = QStandardPaths::findExecutable("dbus-daemon");
        if (program.isEmpty()) return;
        // The address is printed to standard output, where it is read below. Without forking, the
        // daemon stays the process that the destructor kills.
        daemon_.start(program, {"--config-file=" + QString::fromStdString(config.string()), "--print-address=1",
                                "--nofork"});
        if (!daemon_.waitForStarted(5000)) return;
        // Output may arrive in pieces, so this waits for a whole line. It gives up when the daemon
        // ends or stays silent for five seconds.
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        // The connections are closed while the daemon still runs.
        disconnectAll();
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    const QString& address() const { return address_; }

    QDBusConnection connect(const QString& name) {
        // Qt keeps connections by name for the whole process, so the names are remembered for
        // disconnecting.
        names_.push_back(name);
        return QDBusConnection::connectToBus(address_, name);
    }
    void disconnectAll() {
        for (const auto& name : names_) QDBusConnection::disconnectFromBus(name);
    }

private:
    test::TempDir folder_;
    QProcess daemon_;
    QString address_;
    std::vector<QString> names_;
};

// logind's manager and one session, answering from the bus's dispatch thread.
class FakeLogind final : public QDBusVirtualObject {
public:
    // Atomic because the test sets these while the worker thread reads them.
    std::atomic<bool> active{true};
    std::atomic<bool> lockedHint{false};
    std::atomic<int> inhibits{0};

    ~FakeLogind() override {
        for (const int fd : readEnds_) ::close(fd);
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        if (message.path() == LogindEvents::managerPath && member == "Inhibit") {
            const auto args = message.arguments();
            // The arguments are what, who, why and mode. A missing one reads as an invalid value,
            // so a short call gets the error reply too.
            if (args.value(0) != "sleep" || args.value(3) != "delay") {
                connection.send(message.createErrorReply(QDBusError::InvalidArgs, "unexpected inhibitor"));
                // True means the call was answered, here with an error.
                return true;
            }
            int ends[2];
            // Close-on-exec keeps child processes from inheriting the write end, which would make
            // the inhibitor look held.
            if (::pipe2(ends, O_CLOEXEC) != 0) return false;
            {
                std::lock_guard lock(mutex_);
                readEnds_.push_back(ends[0]);
            }
            // Counted after the read end is stored, so a test that sees a count of 1 can already
            // ask about inhibitor 0.
            ++inhibits;
            // The descriptor object duplicates the write end. The local copy must be closed after
            // this, or the pipe would never report that its holders are gone.
            connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
            ::close(ends[1]);
            return true;
        }
        if (message.path() == LogindEvents::managerPath && (member == "GetSession" || member == "GetSessionByPID")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath))));
            return true;
        }
        if (message.path() == sessionPath && member == "Get") {
            // The arguments of a property read are the interface and then the property. Names
            // other than the two known ones read as false.
            const QString property = message.arguments().value(1).toString();
            const bool value = property == "Active" ? active.load() : property == "LockedHint" ? lockedHint.load() : false;
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        // Leaves other calls to Qt, which answers them with an error.
        return false;
    }
    QString introspect(const QString&) const override { return {}; }

    // Whether every holder of inhibitor `index` has closed it.
    bool inhibitorClosed(std::size_t index) {
        int fd = -1;
        {
            std::lock_guard lock(mutex_);
            // An inhibitor that hasn't been granted yet doesn't count as closed.
            if (index >= readEnds_.size()) return false;
            fd = readEnds_[index];
        }
        // A timeout of zero asks for the present state without waiting.
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 0) <= 0) return false;
        char byte = 0;
        // Once the last write end is closed, the pipe reports a hang-up or reads as end of file.
        return (entry.revents & POLLHUP) != 0 || ::read(fd, &byte, 1) == 0;
    }

private:
    // Guards the list, which the worker thread extends while the test looks into it.
    std::mutex mutex_;
    std::vector<int> readEnds_;
};

// The fake logind on its own connection, answering from a thread of its own (the code under test
// makes blocking calls to it from the main thread).
class FakeLogindHost {
public:
    explicit FakeLogindHost(PrivateBus& bus, const QString& connectionName = "fake-logind")
        : connection_(bus.connect(connectionName)) {}
    ~FakeLogindHost() {
        // New calls are cut off first. The thread must then have ended before the members are
        // destroyed, since Qt aborts when a running QThread is.
        if (connection_.isConnected()) connection_.unregisterObject(LogindEvents::managerPath, QDBusConnection::UnregisterTree);
        worker_.quit();
        worker_.wait();
    }

    // Registers the objects and takes logind's name; false when that fails.
    bool start() {
        if (!connection_.isConnected()) return false;
        // One object serves the manager's path and those below it, which is how calls to the
        // session reach it.
        if (!connection_.registerVirtualObject(LogindEvents::managerPath, &logind, QDBusConnection::SubPath))
            return false;
        // Qt runs the object's handler in the thread it belongs to, so it is moved before the
        // thread starts. The name is taken last, when calls can already be answered.
        logind.moveToThread(&worker_);
        worker_.start();
        return connection_.registerService(LogindEvents::serviceName);
    }

    QDBusConnection& connection() { return connection_; }
    // Gives up logind's name, as a logind that exits does.
    bool releaseName() { return connection_.unregisterService(LogindEvents::serviceName); }

    // Takes the connection as a parameter, so a test can also send a signal from a sender other
    // than the fake logind.
    static bool emitFrom(QDBusConnection& from, const QString& path, const QString& interface, const QString& name,
                         const QVariantList& arguments) {
        auto signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(arguments);
        return from.send(signal);
    }
    // True announces that sleep is about to begin, false that the machine has woken.
    bool prepareForSleep(bool starting) {
        return emitFrom(connection_, LogindEvents::managerPath, LogindEvents::managerInterface, "PrepareForSleep",
                        {starting});
    }

    FakeLogind logind;

private:
    QDBusConnection connection_;
    QThread worker_;
};

}  // namespace snoozle::test
