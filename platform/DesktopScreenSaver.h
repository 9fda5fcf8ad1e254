#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>

#include <functional>

namespace snoozle::platform {

// The desktop's screen saver and locker on the session bus: its "ActiveChanged" signal, taken only
// from the owner of the screen saver's bus name. Main thread.
class DesktopScreenSaver final : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    static constexpr const char* serviceName = "org.freedesktop.ScreenSaver";

    DesktopScreenSaver(QDBusConnection bus, std::function<void(bool active)> activeChanged, QObject* parent = nullptr);
    // False when the bus is not connected.
    bool start();

private slots:
    void changed(bool active);

private:
    QDBusConnection bus_;
    std::function<void(bool)> activeChanged_;
};

}  // namespace snoozle::platform
