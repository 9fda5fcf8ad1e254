#include "app/DesktopSystemEvents.h"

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

ScreenSleepGate::Change ScreenSleepGate::set(Source source, bool holds) {
    const bool wasAsleep = asleep();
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

DesktopSystemEvents::DesktopSystemEvents(QDBusConnection systemBus, QDBusConnection sessionBus)
    : systemBus_(std::move(systemBus)), sessionBus_(std::move(sessionBus)) {}

DesktopSystemEvents::~DesktopSystemEvents() {
    for (const auto& connection : connections_) QObject::disconnect(connection);
}

void DesktopSystemEvents::hold(ScreenSleepGate::Source source, bool holds) {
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
    handlers_ = std::move(handlers);
    using Source = ScreenSleepGate::Source;
    const auto& log = platform::Log::effect();

    platform::LogindEvents::Handlers logind;
    logind.willSleep = [this] { hold(Source::system, true); };
    logind.didWake = [this] { hold(Source::system, false); };
    logind.activeChanged = [this](bool active) {
        const auto& handler = active ? handlers_.sessionBecameActive : handlers_.sessionResignedActive;
        if (handler) handler();
    };
    logind.lockedChanged = [this](bool locked) { hold(Source::sessionLock, locked); };
    logind_ = std::make_unique<platform::LogindEvents>(systemBus_, std::move(logind));
    if (!logind_->start()) log.info("The system bus is unavailable; sleep and session changes are not followed");

    desktopSaver_ = std::make_unique<platform::DesktopScreenSaver>(
        sessionBus_, [this](bool active) { hold(Source::desktopSaver, active); });
    desktopSaver_->start();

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

    watchScreens();
}

void DesktopSystemEvents::watchScreens() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return;
    const auto changed = [this] {
        if (handlers_.displayChanged) handlers_.displayChanged();
    };
    const auto watch = [this, app, changed](QScreen* screen) {
        connections_.push_back(QObject::connect(screen, &QScreen::geometryChanged, app, changed));
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    connections_.push_back(QObject::connect(app, &QGuiApplication::screenAdded, app, [watch, changed](QScreen* screen) {
        watch(screen);
        changed();
    }));
    connections_.push_back(QObject::connect(app, &QGuiApplication::screenRemoved, app, changed));
    connections_.push_back(QObject::connect(app, &QGuiApplication::primaryScreenChanged, app, changed));
}

}  // namespace snoozle
