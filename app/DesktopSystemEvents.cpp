/*
 * Turns sleep, lock, screen saver, virtual desktop and screen events into calls on one set of
 * handlers. Whatever can keep the screen asleep goes through hold(), which updates the gate and
 * calls willSleep or didWake only when the combined state flips. Session activity, desktop
 * switches and screen changes bypass the gate and reach their handlers directly. observe()
 * connects it all, and each source that cannot be had is left out while the others go on.
 */
#include "app/DesktopSystemEvents.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <exception>
#include <string>

#include "platform/DesktopScreenSaver.h"
#include "platform/Log.h"
#include "platform/LogindEvents.h"
#include "platform/x11/CurrentDesktopEvents.h"
#include "platform/x11/ScreenSaverEvents.h"

namespace snoozle {

// Compares the combined state before and after, so only the first hold and the last release count.
// With sessionLock held, adding xSaver gives none, releasing sessionLock gives none, and releasing
// xSaver gives awake. Setting a source to the value it already has gives none.
ScreenSleepGate::Change ScreenSleepGate::set(Source source, bool holds) {
    const bool wasAsleep = asleep();
    // The enumerator is the index, so the size of `held_` must keep up with the number of sources.
    held_[static_cast<std::size_t>(source)] = holds;
    if (!wasAsleep && asleep()) return Change::asleep;
    if (wasAsleep && !asleep()) return Change::awake;
    return Change::none;
}

bool ScreenSleepGate::asleep() const {
    for (const bool held : held_) {
        if (held) return true;
    }
    return false;
}

// Input that reaches any of our windows or menus: the user is at the keyboard or pointer, which a
// locker would hold.
class DesktopSystemEvents::InputWatch final : public QObject {
public:
    explicit InputWatch(DesktopSystemEvents& events) : events_(events) {}

protected:
    // Installed on the application object, so one press can pass here several times on its way
    // through windows and widgets. The first one clears the session lock, and the check below then
    // ignores the rest.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::MouseButtonPress:
            case QEvent::TouchBegin:
                if (events_.gate_.holds(ScreenSleepGate::Source::sessionLock)) events_.userActed();
                break;
            default:
                break;
        }
        // False lets the event go on to its receiver; the filter only watches.
        return false;
    }

private:
    DesktopSystemEvents& events_;
};

DesktopSystemEvents::DesktopSystemEvents(QDBusConnection systemBus, QDBusConnection sessionBus,
                                         platform::TimerFactory timers)
    : systemBus_(std::move(systemBus)), sessionBus_(std::move(sessionBus)),
      timers_(timers ? std::move(timers) : platform::mainLoopTimers()) {}

DesktopSystemEvents::~DesktopSystemEvents() {
    // The filter and the screen connections call into this object, so both are cut before its
    // members go. The application object may already be gone by then.
    if (input_ && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(input_.get());
    for (const auto& connection : connections_) QObject::disconnect(connection);
}

bool DesktopSystemEvents::locked() const {
    using Source = ScreenSleepGate::Source;
    // `system` and `settling` also keep the screen asleep but do not mean that a locker or saver
    // is up, so they are left out.
    return gate_.holds(Source::sessionLock) || gate_.holds(Source::desktopSaver) || gate_.holds(Source::xSaver);
}

void DesktopSystemEvents::sessionLocked(bool locked) {
    // Logs only when a lock was really held, not for an unlock report that follows userActed() or
    // a session that was never locked.
    if (!locked && gate_.holds(ScreenSleepGate::Source::sessionLock)) {
        platform::Log::effect().info("The screen lock ended: the session reported unlocking");
    }
    hold(ScreenSleepGate::Source::sessionLock, locked);
}

void DesktopSystemEvents::userActed() {
    if (!gate_.holds(ScreenSleepGate::Source::sessionLock)) return;
    platform::Log::effect().info("The screen lock ended: Snoozle was used while the session still read as locked");
    // Dropped in the watcher as well as in the gate, before hold() may call didWake. The screen
    // still stays asleep if another source holds it.
    if (logind_) logind_->forgetLock();
    hold(ScreenSleepGate::Source::sessionLock, false);
}

// Lockers that lock on resume report within a short time: the wake waits for them, reading each
// source's state again meanwhile.
void DesktopSystemEvents::systemWoke() {
    using Source = ScreenSleepGate::Source;
    // Settling must take hold before `system` lets go. In the other order the gate could be empty
    // for a moment, and didWake would run before a locker had reported.
    hold(Source::settling, true);
    hold(Source::system, false);
    if (logind_) logind_->refreshLocked();
    if (desktopSaver_) desktopSaver_->refresh();
    if (xSaver_) xSaver_->refresh();
    // A further wake replaces the timer and starts the wait anew. If the system goes back to sleep
    // meanwhile, the end of settling wakes nothing, because `system` holds again.
    settle_ = timers_(settleSeconds, 0.1, [this] {
        // The local keeps the timer alive until this callback returns and then destroys it, so it
        // does not repeat. `settle_` is already empty when didWake runs.
        auto done = std::move(settle_);  // once
        hold(ScreenSleepGate::Source::settling, false);
    });
}

void DesktopSystemEvents::hold(ScreenSleepGate::Source source, bool holds) {
    // The gate is updated before a handler runs, so asleep() called from inside one gives the new
    // state.
    switch (gate_.set(source, holds)) {
        case ScreenSleepGate::Change::asleep:
            if (handlers_.willSleep) handlers_.willSleep();
            break;
        case ScreenSleepGate::Change::awake:
            if (handlers_.didWake) handlers_.didWake();
            break;
        case ScreenSleepGate::Change::none:
            break;
    }
}

void DesktopSystemEvents::observe(Handlers handlers) {
    // Stored before any source starts, because sources read their present state at start and may
    // report it straight away.
    handlers_ = std::move(handlers);
    using Source = ScreenSleepGate::Source;
    const auto& log = platform::Log::effect();

    platform::LogindEvents::Handlers logind;
    logind.willSleep = [this] { hold(Source::system, true); };
    logind.didWake = [this] { systemWoke(); };
    logind.activeChanged = [this](bool active) {
        const auto& handler = active ? handlers_.sessionBecameActive : handlers_.sessionResignedActive;
        if (handler) handler();
    };
    logind.lockedChanged = [this](bool locked) { sessionLocked(locked); };
    logind_ = std::make_unique<platform::LogindEvents>(systemBus_, std::move(logind));
    if (!logind_->start()) log.info("The system bus is unavailable; sleep and session changes are not followed");

    desktopSaver_ = std::make_unique<platform::DesktopScreenSaver>(
        sessionBus_, [this](bool active) { hold(Source::desktopSaver, active); });
    desktopSaver_->start();

    // If construction throws, `xSaver_` stays null, which systemWoke() checks before refreshing
    // it.
    try {
        xSaver_ = std::make_unique<platform::ScreenSaverEvents>([this](bool on) { hold(Source::xSaver, on); });
    } catch (const std::exception& error) {
        log.info(std::string("X screen saver events unavailable: ") + error.what());
    }
    try {
        desktops_ = std::make_unique<platform::CurrentDesktopEvents>([this] {
            if (handlers_.activeSpaceChanged) handlers_.activeSpaceChanged();
        });
    } catch (const std::exception& error) {
        log.info(std::string("Desktop changes unavailable: ") + error.what());
    }

    if (auto* app = QCoreApplication::instance()) {
        input_ = std::make_unique<InputWatch>(*this);
        app->installEventFilter(input_.get());
    }
    watchScreens();
}

void DesktopSystemEvents::watchScreens() {
    // Null without an application object or with one that has no GUI; there are no screens to
    // follow then.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return;
    const auto changed = [this] {
        if (handlers_.displayChanged) handlers_.displayChanged();
    };
    const auto watch = [this, app, changed](QScreen* screen) {
        connections_.push_back(QObject::connect(screen, &QScreen::geometryChanged, app, changed));
    };
    // screenAdded does not fire for screens that are already there, so these are watched here.
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    // The lambdas are captured by copy, since they outlive this function. The new screen is
    // watched before the change is reported, so its later geometry changes count too.
    connections_.push_back(QObject::connect(app, &QGuiApplication::screenAdded, app, [watch, changed](QScreen* screen) {
        watch(screen);
        changed();
    }));
    connections_.push_back(QObject::connect(app, &QGuiApplication::screenRemoved, app, changed));
    // Unplugging the primary screen can raise this signal as well as screenRemoved, so
    // displayChanged may run more than once for one change.
    connections_.push_back(QObject::connect(app, &QGuiApplication::primaryScreenChanged, app, changed));
}

}  // namespace snoozle
