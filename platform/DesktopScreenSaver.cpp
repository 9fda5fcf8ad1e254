/*
 * Tracks whether the screen saver is active and passes changes to one callback. Signals, answers
 * to GetActive and the loss of the bus name all end in report(), which compares them with the last
 * known state. That state starts out unknown, and owner_ decides which senders and answers count.
 * start() has to run once before signals arrive, since it makes the subscription.
 */
#include "platform/DesktopScreenSaver.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>

namespace snoozle::platform {

DesktopScreenSaver::DesktopScreenSaver(QDBusConnection bus, std::function<void(bool)> activeChanged, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), activeChanged_(std::move(activeChanged)),
      watcher_(serviceName, bus_, QDBusServiceWatcher::WatchForOwnerChange) {
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &DesktopScreenSaver::ownerChanged);
}

bool DesktopScreenSaver::start() {
    if (!bus_.isConnected()) return false;
    if (auto* daemon = bus_.interface()) {
        const QDBusReply<QString> owner = daemon->serviceOwner(serviceName);
        if (owner.isValid()) owner_ = owner.value();
    }
    // Desktops emit it on more than one object path; the sender is checked instead.
    const bool connected =
        bus_.connect(QString(), QString(), serviceName, "ActiveChanged", this, SLOT(changed(bool)));
    refresh();
    return connected;
}

void DesktopScreenSaver::refresh() {
    if (owner_.isEmpty()) return;
    // Addressed to the owner's unique name rather than the service name, so the answer can only
    // come from the process recorded in owner_.
    auto call = QDBusMessage::createMethodCall(owner_, objectPath, serviceName, "GetActive");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, asked = owner_](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<bool> reply = *finished;
                // The owner may have changed while the call was under way; an answer from the
                // former one is dropped, as is an error, and the known state stays.
                if (!reply.isError() && asked == owner_) report(reply.value());
            });
}

void DesktopScreenSaver::ownerChanged(const QString&, const QString&, const QString& newOwner) {
    owner_ = newOwner;
    if (newOwner.isEmpty()) {
        report(false);
        return;
    }
    refresh();
}

void DesktopScreenSaver::changed(bool active) {
    // An empty owner_ refuses every signal until an owner is known.
    if (!calledFromDBus() || owner_.isEmpty() || message().service() != owner_) return;
    report(active);
}

void DesktopScreenSaver::report(bool active) {
    if (active_ == active) return;
    const bool first = !active_;
    // Stored before the callback runs, so a repeated value reported from inside it stops at the
    // comparison above.
    active_ = active;
    if (first && !active) return;  // inactive from the start: nothing changed
    if (activeChanged_) activeChanged_(active);
}

}  // namespace snoozle::platform
