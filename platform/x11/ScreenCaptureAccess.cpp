/*
 * Finds the first obstacle to capturing the desktop, going from cheap environment checks to a
 * short-lived connection that asks the server for its Composite version. Nothing is kept between
 * calls.
 */
#include "platform/x11/ScreenCaptureAccess.h"

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace snoozle::platform {

ScreenCaptureBlocker screenCaptureBlocker() {
    const char* session = std::getenv("XDG_SESSION_TYPE");
    if (session && std::strcmp(session, "wayland") == 0) return ScreenCaptureBlocker::wayland;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return ScreenCaptureBlocker::noDisplay;

    xcb_connection_t* connection = xcb_connect(display, nullptr);
    // xcb_connect() returns an object even when it fails, and that has to be released too, so the
    // guard comes before the error check.
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> guard(connection, xcb_disconnect);
    if (xcb_connection_has_error(connection)) return ScreenCaptureBlocker::noDisplay;

    // This reply belongs to xcb's cache and must not be freed, unlike the version reply below.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_composite_id);
    if (!extension || !extension->present) return ScreenCaptureBlocker::noComposite;
    auto* reply = xcb_composite_query_version_reply(
        connection, xcb_composite_query_version(connection, XCB_COMPOSITE_MAJOR_VERSION, XCB_COMPOSITE_MINOR_VERSION),
        nullptr);
    if (!reply) return ScreenCaptureBlocker::noComposite;
    // Version 0.1 is refused; 0.2 and 1.0 pass.
    const bool enough = reply->major_version > 0 || reply->minor_version >= 2;
    std::free(reply);
    return enough ? ScreenCaptureBlocker::none : ScreenCaptureBlocker::noComposite;
}

bool preflightScreenCaptureAccess() { return screenCaptureBlocker() == ScreenCaptureBlocker::none; }

}  // namespace snoozle::platform
