/*
 * Pairs one XFixes hide request with one show request on a connection that hide() opens when
 * needed and keeps for later. hidden_ links the two: it is set only once the hide request has gone
 * through without an error, so show() and the destructor send nothing when no hide is outstanding.
 */
#include "platform/x11/CursorVisibility.h"

#include <xcb/xfixes.h>

namespace snoozle::platform {

CursorVisibility::~CursorVisibility() { show(); }

bool CursorVisibility::hide() {
    if (hidden_) return true;
    try {
        // A connection that broke since the last hide is dropped here so that the next block opens
        // a new one.
        if (connection_ && connection_->hasError()) connection_.reset();
        if (!connection_) {
            connection_ = std::make_unique<XConnection>(displayName_);
            if (!connection_->hasExtension(&xcb_xfixes_id)) {
                connection_.reset();
                return false;
            }
            // HideCursor needs XFixes 4 announced by this client.
            auto* c = connection_->get();
            XReply<xcb_xfixes_query_version_reply_t> version(
                xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
            if (!version || version->major_version < 4) {
                connection_.reset();
                return false;
            }
        }
        auto* c = connection_->get();
        if (auto* error = xcb_request_check(c, xcb_xfixes_hide_cursor_checked(c, connection_->root()))) {
            std::free(error);
            return false;
        }
    } catch (const X11Error&) {
        connection_.reset();
        return false;
    }
    hidden_ = true;
    return true;
}

void CursorVisibility::show() {
    if (!hidden_) return;
    hidden_ = false;
    if (!connection_ || connection_->hasError()) return;
    auto* c = connection_->get();
    // This request is unchecked and sits in xcb's output buffer, so without the flush the pointer
    // could stay hidden.
    xcb_xfixes_show_cursor(c, connection_->root());
    xcb_flush(c);
}

}  // namespace snoozle::platform
