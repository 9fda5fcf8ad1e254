/*
 * Follows logind over D-Bus and turns its signals into handler calls for sleep, wake, session
 * activity and locking. start() finds the owner and the session with blocking calls; later reads
 * are mostly asynchronous and finish in the event loop. D-Bus signal slots first check the sender
 * against owner_, then pass new values to setActive() or setLocked(), which drop repeats. Around
 * sleep, a file descriptor held in inhibitor_ delays the system until the sleep handler has
 * returned.
 */
#include "platform/LogindEvents.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QPointer>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/Log.h"

namespace snoozle::platform {

namespace {

constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
constexpr int callTimeoutMs = 2000;

}  // namespace

LogindEvents::LogindEvents(QDBusConnection bus, Handlers handlers, std::optional<QString> sessionID, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), handlers_(std::move(handlers)),
      watcher_(serviceName, bus_, QDBusServiceWatcher::WatchForOwnerChange), sessionID_(std::move(sessionID)) {
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &LogindEvents::ownerChanged);
    if (!sessionID_) {
        // An empty variable counts as unset, which leaves the lookup by process ID to
        // findSession().
        if (const char* id = std::getenv("XDG_SESSION_ID"); id && *id) sessionID_ = QString::fromLocal8Bit(id);
    }
}

LogindEvents::~LogindEvents() { releaseInhibitor(); }

bool LogindEvents::start() {
    if (!bus_.isConnected()) return false;
    if (auto* daemon = bus_.interface()) {
        const QDBusReply<QString> owner = daemon->serviceOwner(serviceName);
        if (owner.isValid()) owner_ = owner.value();
    }
    // Any sender may emit a signal with these names: `fromLogind()` checks who sent it.
    bus_.connect(QString(), managerPath, managerInterface, "PrepareForSleep", this, SLOT(prepareForSleep(bool)));
    // Requested before the session lookup, so sleep is delayed even when no session is found.
    takeInhibitor();

    sessionPath_ = findSession();
    if (sessionPath_.isEmpty()) {
        Log::effect().info("The login session was not found; session changes are not followed");
        return true;
    }
    bus_.connect(QString(), sessionPath_, propertiesInterface, "PropertiesChanged", this,
                 SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    bus_.connect(QString(), sessionPath_, sessionInterface, "Lock", this, SLOT(sessionLocked()));
    bus_.connect(QString(), sessionPath_, sessionInterface, "Unlock", this, SLOT(sessionUnlocked()));
    // Stored without calling activeChanged; the starting value is available from isActive().
    active_ = sessionProperty("Active");
    const auto locked = sessionProperty("LockedHint");
    if (locked == true) {
        setLocked(true);
    } else {
        // Unlocked or unknown is kept silently. If the read failed, locked_ stays empty and the
        // next value is reported, even false.
        locked_ = locked;
    }
    return true;
}

void LogindEvents::ownerChanged(const QString&, const QString&, const QString& newOwner) {
    owner_ = newOwner;
    // With no owner, fromLogind() refuses all signals, while the session state and the descriptor
    // are kept until a new owner appears.
    if (newOwner.isEmpty()) return;
    // A restarted logind knows nothing of our delay lock and may see the session differently.
    releaseInhibitor();
    // The old descriptor has to be gone first, because takeInhibitor() returns at once while one
    // is held. During sleep the request is left to the wake signal.
    if (!sleeping_) takeInhibitor();
    if (sessionPath_.isEmpty()) return;
    readPropertyLater("Active", [this](bool active) { setActive(active); });
    readPropertyLater("LockedHint", [this](bool locked) { setLocked(locked); });
}

void LogindEvents::refreshLocked() {
    if (sessionPath_.isEmpty()) return;
    // Only a lock counts: an answer sent before a Lock signal must not undo it.
    readPropertyLater("LockedHint", [this](bool locked) {
        if (locked) setLocked(true);
    });
}

void LogindEvents::readPropertyLater(const char* name, std::function<void(bool)> apply) {
    auto call = QDBusMessage::createMethodCall(serviceName, sessionPath_, propertiesInterface, "Get");
    call << QString(sessionInterface) << QString(name);
    // The watcher is a child of this object and the connection has it as context, so `apply`
    // cannot run after destruction. On an error or timeout `apply` is not called and the known
    // state stands.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [apply = std::move(apply)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *finished;
                if (!reply.isError()) apply(reply.value().variant().toBool());
            });
}

bool LogindEvents::fromLogind() {
    if (!calledFromDBus()) return false;
    const QString sender = message().service();
    return !sender.isEmpty() && sender == owner_;
}

void LogindEvents::prepareForSleep(bool starting) {
    if (!fromLogind()) return;
    if (starting) {
        // Set before the handler runs, so a delay lock granted from now on is closed on arrival
        // instead of being kept through the sleep.
        sleeping_ = true;
        if (handlers_.willSleep) handlers_.willSleep();
        releaseInhibitor();  // the overlay is down: the system may sleep now
    } else {
        // Cleared before the new request, whose answer would otherwise be discarded as arriving
        // during sleep.
        sleeping_ = false;
        takeInhibitor();
        if (handlers_.didWake) handlers_.didWake();
    }
}

void LogindEvents::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                            const QStringList& invalidated) {
    // PropertiesChanged is shared by all interfaces of the object, so the first argument has to
    // name the session interface.
    if (interface != sessionInterface || !fromLogind()) return;
    if (const auto it = changed.find("Active"); it != changed.end()) {
        setActive(it->toBool());
    } else if (invalidated.contains("Active")) {
        // An invalidated property comes without its value, so it is fetched with a blocking call;
        // if that fails, the old value stays.
        if (const auto value = sessionProperty("Active")) setActive(*value);
    }
    if (const auto it = changed.find("LockedHint"); it != changed.end()) {
        setLocked(it->toBool());
    } else if (invalidated.contains("LockedHint")) {
        if (const auto value = sessionProperty("LockedHint")) setLocked(*value);
    }
}

void LogindEvents::sessionLocked() {
    if (fromLogind()) setLocked(true);
}

void LogindEvents::sessionUnlocked() {
    if (fromLogind()) setLocked(false);
}

void LogindEvents::setActive(bool active) {
    if (active_ == active) return;
    // Updated before the handler runs, so isActive() already gives the new value inside it.
    active_ = active;
    if (handlers_.activeChanged) handlers_.activeChanged(active);
}

void LogindEvents::setLocked(bool locked) {
    if (locked_ == locked) return;
    locked_ = locked;
    if (handlers_.lockedChanged) handlers_.lockedChanged(locked);
}

void LogindEvents::takeInhibitor() {
    // The request flag covers the time between call and answer, when inhibitor_ is still -1;
    // without it a second call in that gap would ask for another lock.
    if (holdsInhibitor() || inhibitorRequested_) return;
    auto call = QDBusMessage::createMethodCall(serviceName, managerPath, managerInterface, "Inhibit");
    call << QString("sleep") << QString("Snoozle") << QString("Close the desktop overlay before sleep")
         << QString("delay");
    inhibitorRequested_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        inhibitorRequested_ = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
        if (reply.isError() || !reply.value().isValid()) {
            Log::effect().info("Sleep delay lock refused: " + reply.error().message().toStdString());
            return;
        }
        // The reply closes its own descriptor when it is destroyed, so a duplicate is needed to
        // keep the lock. Close-on-exec keeps programs started from here from inheriting it and
        // holding up sleep after it is released.
        const int fd = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return;
        if (sleeping_ || holdsInhibitor()) {
            ::close(fd);  // the system is already going down, or a lock is held
            return;
        }
        inhibitor_ = fd;
    });
}

// logind ends the delay once the last copy of the descriptor is closed. Resetting to -1 makes a
// further call do nothing, as when the destructor follows a release for sleep.
void LogindEvents::releaseInhibitor() {
    if (inhibitor_ < 0) return;
    ::close(inhibitor_);
    inhibitor_ = -1;
}

// Blocks for up to callTimeoutMs. An error or timeout gives an empty path, which start() and the
// later property reads take as no session.
QString LogindEvents::findSession() {
    QDBusMessage call;
    if (sessionID_) {
        call = QDBusMessage::createMethodCall(serviceName, managerPath, managerInterface, "GetSession");
        call << *sessionID_;
    } else {
        call = QDBusMessage::createMethodCall(serviceName, managerPath, managerInterface, "GetSessionByPID");
        call << static_cast<quint32>(::getpid());
    }
    const QDBusReply<QDBusObjectPath> reply = bus_.call(call, QDBus::Block, callTimeoutMs);
    return reply.isValid() ? reply.value().path() : QString();
}

// Blocks the caller for up to callTimeoutMs, unlike readPropertyLater(). None means that the read
// failed, which callers keep apart from a false value.
std::optional<bool> LogindEvents::sessionProperty(const char* name) {
    auto call = QDBusMessage::createMethodCall(serviceName, sessionPath_, propertiesInterface, "Get");
    call << QString(sessionInterface) << QString(name);
    const QDBusReply<QDBusVariant> reply = bus_.call(call, QDBus::Block, callTimeoutMs);
    if (!reply.isValid()) return std::nullopt;
    return reply.value().variant().toBool();
}

}  // namespace snoozle::platform
