#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace snoozle::platform {

// The desktop's screen saver and locker on the session bus: its "ActiveChanged" signal, taken only
// from the owner of the screen saver's bus name. The owner is followed through the bus's owner
// changes; its current state is asked for at start and whenever a new owner appears, and a
// vanished owner counts as inactive. Main thread.
class DesktopScreenSaver final : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    static constexpr const char* serviceName = "org.freedesktop.ScreenSaver";
    static constexpr const char* objectPath = "/org/freedesktop/ScreenSaver";

    DesktopScreenSaver(QDBusConnection bus, std::function<void(bool active)> activeChanged, QObject* parent = nullptr);
    // False when the bus is not connected.
    bool start();
    // Asks the screen saver for its state again; a change is reported when the answer arrives.
    void refresh();

private slots:
    void changed(bool active);
    void ownerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);

private:
    void report(bool active);

    QDBusConnection bus_;
    std::function<void(bool)> activeChanged_;
    QDBusServiceWatcher watcher_;
    QString owner_;
    std::optional<bool> active_;
};

}  // namespace snoozle::platform
