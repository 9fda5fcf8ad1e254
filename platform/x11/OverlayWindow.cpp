#include "platform/x11/OverlayWindow.h"

#include <string>

namespace snoozle::platform {

bool compositingManagerRunning(XConnection& connection) {
    // The first screen is the one every connection of ours uses.
    const xcb_atom_t selection = connection.atom("_NET_WM_CM_S0");
    if (selection == XCB_ATOM_NONE) return false;
    auto* c = connection.get();
    XReply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

}  // namespace snoozle::platform
