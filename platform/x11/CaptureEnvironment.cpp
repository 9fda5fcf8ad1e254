/*
 * Probes the session for what a desktop capture can use and fills one result step by step. A
 * Wayland session or an X display that does not open ends the probe early, with the remaining
 * fields left at their defaults.
 */
#include "platform/x11/CaptureEnvironment.h"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/render.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace snoozle::platform {

CaptureEnvironment probeCaptureEnvironment(std::uint32_t window) {
    CaptureEnvironment environment;
    const char* session = std::getenv("XDG_SESSION_TYPE");
    if (session && std::strcmp(session, "wayland") == 0) return environment;
    std::optional<XConnection> x;
    try {
        x.emplace();
    } catch (const X11Error&) {
        return environment;
    }
    environment.x11Session = true;
    xcb_connection_t* c = x->get();

    bool extensions = true;
    for (xcb_extension_t* extension : {&xcb_composite_id, &xcb_render_id, &xcb_xfixes_id, &xcb_damage_id})
        extensions = extensions && x->hasExtension(extension);
    if (extensions) {
        XReply<xcb_composite_query_version_reply_t> version(
            xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
        // Composite 0.2 brought the request that names a window's pixmap: 0.1 is refused, 0.2 and
        // 1.0 pass.
        environment.composite = version && (version->major_version > 0 || version->minor_version >= 2);
    }
    environment.displays = displays(*x);
    if (window != 0) {
        XReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        // An id that names no window is answered with an error, which arrives here as a null
        // reply.
        environment.windowExists = attributes != nullptr;
    }
    return environment;
}

}  // namespace snoozle::platform
