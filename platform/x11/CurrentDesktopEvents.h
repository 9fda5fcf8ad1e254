#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

#include "platform/x11/XConnection.h"

namespace snoozle::platform {

// The window manager's current virtual desktop: a change of the root window's
// "_NET_CURRENT_DESKTOP" property. Main thread.
class CurrentDesktopEvents final : public QObject {
    Q_OBJECT

public:
    // Throws X11Error when the display cannot be opened.
    explicit CurrentDesktopEvents(std::function<void()> changed, const char* displayName = nullptr,
                                  QObject* parent = nullptr);
    ~CurrentDesktopEvents() override;

    // Handles the events that have arrived.
    void drain();

private:
    std::function<void()> changed_;
    std::unique_ptr<XConnection> connection_;
    std::unique_ptr<QSocketNotifier> notifier_;
    xcb_atom_t currentDesktop_ = XCB_ATOM_NONE;
};

}  // namespace snoozle::platform
