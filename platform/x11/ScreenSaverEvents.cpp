/*
 * Follows the screen saver through two routes, notify events read by drain() and a direct query in
 * refresh(), which both end in report(). report() compares with on_ and passes on only changes, so
 * the same state arriving by both routes is announced once.
 */
#include "platform/x11/ScreenSaverEvents.h"

#include <xcb/screensaver.h>

#include <cstdlib>

namespace snoozle::platform {

ScreenSaverEvents::ScreenSaverEvents(std::function<void(bool)> changed, const char* displayName, QObject* parent)
    : QObject(parent), changed_(std::move(changed)), connection_(std::make_unique<XConnection>(displayName)) {
    xcb_connection_t* c = connection_->get();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_screensaver_id);
    if (!extension || !extension->present) throw X11Error("The X server has no screen saver extension.");
    firstEvent_ = extension->first_event;
    // Events are selected before refresh() asks for the state, so a change in between still
    // arrives as an event and is not lost.
    xcb_screensaver_select_input(c, connection_->root(), XCB_SCREENSAVER_EVENT_NOTIFY_MASK);
    connection_->sync();
    notifier_ = std::make_unique<QSocketNotifier>(connection_->fileDescriptor(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { drain(); });
    drain();
    refresh();
}

void ScreenSaverEvents::refresh() {
    xcb_connection_t* c = connection_->get();
    auto* info = xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, connection_->root()), nullptr);
    if (!info) return;
    const auto state = info->state;
    std::free(info);
    // The disabled state does not say whether the saver is on, so the last reported state stands.
    if (state != XCB_SCREENSAVER_STATE_DISABLED) report(state == XCB_SCREENSAVER_STATE_ON || state == XCB_SCREENSAVER_STATE_CYCLE);
    // Events read from the socket while waiting for the reply would not wake the notifier, so they
    // are handled here.
    drain();
}

void ScreenSaverEvents::report(bool on) {
    if (on == on_) return;
    // Stored before the callback runs, so a refresh() or drain() made from within it compares with
    // the new state.
    on_ = on;
    if (changed_) changed_(on);
}

ScreenSaverEvents::~ScreenSaverEvents() = default;

void ScreenSaverEvents::drain() {
    xcb_connection_t* c = connection_->get();
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        // The server assigns extension event numbers at run time, hence the offset from
        // firstEvent_.
        if ((event->response_type & 0x7F) == firstEvent_ + XCB_SCREENSAVER_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_screensaver_notify_event_t*>(event);
            const bool on = notify->state == XCB_SCREENSAVER_STATE_ON || notify->state == XCB_SCREENSAVER_STATE_CYCLE;
            if (notify->state != XCB_SCREENSAVER_STATE_DISABLED) report(on);
        }
        std::free(event);
    }
    // Stops the notifier from firing endlessly on a dead socket.
    if (connection_->hasError()) notifier_->setEnabled(false);
}

}  // namespace snoozle::platform
