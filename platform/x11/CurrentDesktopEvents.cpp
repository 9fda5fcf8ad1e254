/*
 * Listens for root window property changes on an X connection of its own and has Qt's event loop
 * run drain() when the socket turns readable.
 */
#include "platform/x11/CurrentDesktopEvents.h"

#include <cstdlib>

namespace snoozle::platform {

CurrentDesktopEvents::CurrentDesktopEvents(std::function<void()> changed, const char* displayName, QObject* parent)
    : QObject(parent), changed_(std::move(changed)), connection_(std::make_unique<XConnection>(displayName)) {
    currentDesktop_ = connection_->atom("_NET_CURRENT_DESKTOP");
    // Each client has its own event mask on the root window: this one changes only ours.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_->get(), connection_->root(), XCB_CW_EVENT_MASK, &mask);
    connection_->sync();
    notifier_ = std::make_unique<QSocketNotifier>(connection_->fileDescriptor(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { drain(); });
    // Events xcb already queued while reading from the socket would not wake the notifier, so they
    // are handled here; `changed` may thus run inside the constructor.
    drain();
}

CurrentDesktopEvents::~CurrentDesktopEvents() = default;

void CurrentDesktopEvents::drain() {
    bool desktopChanged = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_->get())) {
        // The top bit marks events sent by another client: 0x9C and 0x1C both count as
        // PropertyNotify (28).
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notify->atom == currentDesktop_ && notify->window == connection_->root()) desktopChanged = true;
        }
        std::free(event);
    }
    // A broken connection's socket can stay readable, which would fire the notifier endlessly.
    if (connection_->hasError()) notifier_->setEnabled(false);
    // Runs after the queue is empty, so three changes in one batch give one call.
    if (desktopChanged && changed_) changed_();
}

}  // namespace snoozle::platform
