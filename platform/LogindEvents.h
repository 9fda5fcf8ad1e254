#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace snoozle::platform {

// logind's view of this login session over the system bus: the system going to sleep and
// waking (held back by a delay inhibitor until the sleep handler has finished), the session
// becoming the active one or not, and lock requests. Signals are taken only from the process that
// owns logind's bus name; the owner is followed through the bus's owner changes, and the session's
// state is read again whenever a new owner appears. Main thread.
class LogindEvents final : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    static constexpr const char* serviceName = "org.freedesktop.login1";
    static constexpr const char* managerPath = "/org/freedesktop/login1";
    static constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
    static constexpr const char* sessionInterface = "org.freedesktop.login1.Session";

    struct Handlers {
        std::function<void()> willSleep;  // the delay lock is released when it returns
        std::function<void()> didWake;
        std::function<void(bool active)> activeChanged;
        std::function<void(bool locked)> lockedChanged;  // Lock / Unlock and the locked hint
    };

    // `sessionID` names the login session; absent: XDG_SESSION_ID, else the session of this process.
    LogindEvents(QDBusConnection bus, Handlers handlers, std::optional<QString> sessionID = std::nullopt,
                 QObject* parent = nullptr);
    ~LogindEvents() override;
    LogindEvents(const LogindEvents&) = delete;
    LogindEvents& operator=(const LogindEvents&) = delete;

    // Subscribes to the signals, finds the session and asks for the sleep delay lock. A session
    // already locked is reported through `lockedChanged` before this returns. False when the bus
    // is not connected.
    bool start();

    // Reads the locked hint again (after a wake); a lock is reported when the answer arrives.
    void refreshLocked();
    // The lock ended without logind saying so: the next Lock is reported again.
    void forgetLock() { locked_ = false; }

    bool holdsInhibitor() const { return inhibitor_ >= 0; }
    const QString& sessionPath() const { return sessionPath_; }
    std::optional<bool> isActive() const { return active_; }

private slots:
    void prepareForSleep(bool starting);
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                  const QStringList& invalidated);
    void sessionLocked();
    void sessionUnlocked();
    void ownerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);

private:
    // True when the message being handled comes from the owner of logind's name.
    bool fromLogind();
    void takeInhibitor();
    void releaseInhibitor();
    QString findSession();
    std::optional<bool> sessionProperty(const char* name);
    void readPropertyLater(const char* name, std::function<void(bool)> apply);
    void setActive(bool active);
    void setLocked(bool locked);

    QDBusConnection bus_;
    Handlers handlers_;
    QDBusServiceWatcher watcher_;
    QString owner_;  // unique name of logind's current owner
    std::optional<QString> sessionID_;
    QString sessionPath_;
    int inhibitor_ = -1;
    bool inhibitorRequested_ = false;
    bool sleeping_ = false;
    std::optional<bool> active_;
    std::optional<bool> locked_;
};

}  // namespace snoozle::platform
