#pragma once

#include <QDBusConnection>
#include <QMetaObject>

#include <array>
#include <memory>
#include <vector>

#include "app/AppServices.h"

namespace snoozle {

namespace platform {
class CurrentDesktopEvents;
class DesktopScreenSaver;
class LogindEvents;
class ScreenSaverEvents;
}

// Several sources can each hold the screen asleep (system sleep, a locked session, the desktop's
// screen saver, the X screen saver). The screen sleeps when the first one holds it and wakes only
// when all have let go, so the overlay never opens over a locker.
class ScreenSleepGate {
public:
    enum class Source { system, sessionLock, desktopSaver, xSaver };
    enum class Change { none, asleep, awake };

    Change set(Source source, bool holds);
    bool asleep() const;

private:
    std::array<bool, 4> held_{};
};

// The desktop session's events: logind on the system bus (sleep, session activity, lock), the
// screen saver on the session bus and on the X server, the screens as Qt sees them and the
// window manager's current desktop.
class DesktopSystemEvents final : public SystemEvents {
public:
    DesktopSystemEvents(QDBusConnection systemBus, QDBusConnection sessionBus);
    ~DesktopSystemEvents() override;

    void observe(Handlers handlers) override;

private:
    void hold(ScreenSleepGate::Source source, bool holds);
    void watchScreens();

    QDBusConnection systemBus_;
    QDBusConnection sessionBus_;
    Handlers handlers_;
    ScreenSleepGate gate_;
    std::unique_ptr<platform::LogindEvents> logind_;
    std::unique_ptr<platform::DesktopScreenSaver> desktopSaver_;
    std::unique_ptr<platform::ScreenSaverEvents> xSaver_;
    std::unique_ptr<platform::CurrentDesktopEvents> desktops_;
    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace snoozle
