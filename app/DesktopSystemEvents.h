#pragma once

#include <QDBusConnection>
#include <QMetaObject>
#include <QObject>

#include <array>
#include <memory>
#include <vector>

#include "app/AppServices.h"
#include "platform/RepeatingTimer.h"

namespace snoozle {

namespace platform {
class CurrentDesktopEvents;
class DesktopScreenSaver;
class LogindEvents;
class ScreenSaverEvents;
}

// Several sources can each hold the screen asleep (system sleep, a locked session, the desktop's
// screen saver, the X screen saver, and the short settling time after a wake in which lockers
// that lock on resume report). The screen sleeps when the first one holds it and wakes only when
// all have let go, so the overlay never opens over a locker.
class ScreenSleepGate {
public:
    enum class Source { system, sessionLock, desktopSaver, xSaver, settling };
    enum class Change { none, asleep, awake };

    Change set(Source source, bool holds);
    bool asleep() const;
    bool holds(Source source) const { return held_[static_cast<std::size_t>(source)]; }

private:
    std::array<bool, 5> held_{};
};

// The desktop session's events: logind on the system bus (sleep, session activity, lock), the
// screen saver on the session bus and on the X server, the screens as Qt sees them and the
// window manager's current desktop. Each source's state is read at start, not only its changes.
// A session lock also ends when the user acts on Snoozle (the hot key, input in its windows or
// menus), which no locker holding the keyboard and pointer allows: lockers that never report
// unlocking do not keep the effect asleep.
class DesktopSystemEvents final : public SystemEvents {
public:
    static constexpr double settleSeconds = 1.5;

    // `timers`: for the settling time after a wake; the main loop's when empty.
    DesktopSystemEvents(QDBusConnection systemBus, QDBusConnection sessionBus, platform::TimerFactory timers = {});
    ~DesktopSystemEvents() override;

    void observe(Handlers handlers) override;
    void userActed() override;

    bool asleep() const { return gate_.asleep(); }
    // Whether a locker or screen saver holds the screen.
    bool locked() const;

private:
    class InputWatch;

    void hold(ScreenSleepGate::Source source, bool holds);
    void sessionLocked(bool locked);
    void systemWoke();
    void watchScreens();

    QDBusConnection systemBus_;
    QDBusConnection sessionBus_;
    platform::TimerFactory timers_;
    Handlers handlers_;
    ScreenSleepGate gate_;
    std::unique_ptr<platform::RepeatingTimer> settle_;
    std::unique_ptr<platform::LogindEvents> logind_;
    std::unique_ptr<platform::DesktopScreenSaver> desktopSaver_;
    std::unique_ptr<platform::ScreenSaverEvents> xSaver_;
    std::unique_ptr<platform::CurrentDesktopEvents> desktops_;
    std::unique_ptr<InputWatch> input_;
    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace snoozle
