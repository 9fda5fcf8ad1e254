#include "platform/DesktopScreenSaver.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace snoozle::platform {

DesktopScreenSaver::DesktopScreenSaver(QDBusConnection bus, std::function<void(bool)> activeChanged, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), activeChanged_(std::move(activeChanged)) {}

bool DesktopScreenSaver::start() {
    if (!bus_.isConnected()) return false;
    // Desktops emit it on more than one object path; the sender is checked instead.
    return bus_.connect(QString(), QString(), serviceName, "ActiveChanged", this, SLOT(changed(bool)));
}

void DesktopScreenSaver::changed(bool active) {
    if (!calledFromDBus()) return;
    auto* daemon = bus_.interface();
    if (!daemon) return;
    const QDBusReply<QString> owner = daemon->serviceOwner(serviceName);
    if (!owner.isValid() || owner.value() != message().service()) return;
    if (activeChanged_) activeChanged_(active);
}

}  // namespace snoozle::platform
