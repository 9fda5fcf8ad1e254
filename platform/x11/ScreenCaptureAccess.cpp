#include "platform/x11/ScreenCaptureAccess.h"

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace snoozle::platform {

bool preflightScreenCaptureAccess() {
    const char* session = std::getenv("XDG_SESSION_TYPE");
    if (session && std::strcmp(session, "wayland") == 0) return false;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;

    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> guard(connection, xcb_disconnect);
    if (xcb_connection_has_error(connection)) return false;

    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_composite_id);
    if (!extension || !extension->present) return false;
    auto* reply = xcb_composite_query_version_reply(
        connection, xcb_composite_query_version(connection, XCB_COMPOSITE_MAJOR_VERSION, XCB_COMPOSITE_MINOR_VERSION),
        nullptr);
    if (!reply) return false;
    const bool enough = reply->major_version > 0 || reply->minor_version >= 2;
    std::free(reply);
    return enough;
}

}  // namespace snoozle::platform
