#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

#include "platform/x11/XConnection.h"

namespace snoozle::platform {

// The X server's screen saver (MIT-SCREEN-SAVER notify events on the root window): reports when
// it turns on (blanking or a locker's saver) and off again. A saver already on when this is made is
// reported from the constructor. Main thread.
class ScreenSaverEvents final : public QObject {
    Q_OBJECT

public:
    // Throws X11Error when the display cannot be opened or lacks the extension.
    explicit ScreenSaverEvents(std::function<void(bool on)> changed, const char* displayName = nullptr,
                               QObject* parent = nullptr);
    ~ScreenSaverEvents() override;

    // Handles the events that have arrived.
    void drain();
    // Asks the server for the saver's state; reports it when it differs from the last one reported.
    void refresh();

private:
    std::function<void(bool)> changed_;
    std::unique_ptr<XConnection> connection_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::uint8_t firstEvent_ = 0;
    bool on_ = false;

    void report(bool on);
};

}  // namespace snoozle::platform
