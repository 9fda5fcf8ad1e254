/*
 * Opens one X connection, keeps the screen the display name selects, and wraps the few requests
 * that need an answer. Those calls wait for the server, and a missing reply becomes a fallback
 * value, except in sync, which throws. Atoms are kept in a map, so a name costs one round trip per
 * connection.
 */
#include "platform/x11/XConnection.h"

#include <algorithm>
#include <cstring>

namespace snoozle::platform {

XRect XRect::intersected(const XRect& other) const {
    const int left = std::max(x, other.x);
    const int top = std::max(y, other.y);
    const int right = std::min(x + width, other.x + other.width);
    const int bottom = std::min(y + height, other.y + other.height);
    // Rectangles that only touch count as disjoint. {0,0,100,50} and {80,40,50,50} give
    // {80,40,20,10}, but with the second x at 100, left equals right and the size is 0.
    if (right <= left || bottom <= top) return {left, top, 0, 0};
    return {left, top, right - left, bottom - top};
}

XConnection::XConnection(const char* displayName) {
    int screenNumber = 0;
    connection_ = xcb_connect(displayName, &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        // xcb returns a connection object even on failure, and a throwing constructor runs no
        // destructor, so it is released here.
        xcb_disconnect(connection_);
        throw X11Error("Could not open the X display.");
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(connection_);
        throw X11Error("The X display has no screen.");
    }
    screen_ = it.data;
}

XConnection::~XConnection() {
    xcb_disconnect(connection_);
}

XRect XConnection::screenRect() {
    XReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root()), nullptr));
    // The fallback is the size from connection setup, which does not follow later RandR changes.
    if (!geometry) return {0, 0, screen_->width_in_pixels, screen_->height_in_pixels};
    return {0, 0, geometry->width, geometry->height};
}

bool XConnection::hasExtension(xcb_extension_t* extension) const {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection_, extension);
    return data && data->present;
}

xcb_atom_t XConnection::atom(std::string_view name) {
    const std::string key(name);
    if (auto found = atoms_.find(key); found != atoms_.end()) return found->second;
    XReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(key.size()), key.data()), nullptr));
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    // A failed request is not cached, so the next call asks again.
    if (atom != XCB_ATOM_NONE) atoms_.emplace(key, atom);
    return atom;
}

void XConnection::sync() {
    // The server handles a client's requests in order, so this reply proves that the earlier ones
    // were processed.
    XReply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    if (!reply || hasError()) throw X11Error("The connection to the X server was lost.");
}

std::vector<std::uint32_t> XConnection::property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    XReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, type, 0, 1024), nullptr));
    // The type must match exactly, and the request reads at most 1024 values.
    if (!reply || reply->format != 32 || reply->type != type) return {};
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    std::vector<std::uint32_t> values(static_cast<std::size_t>(std::max(count, 0)));
    if (count > 0) std::memcpy(values.data(), xcb_get_property_value(reply.get()), values.size() * 4);
    return values;
}

std::optional<std::uint32_t> XConnection::firstProperty32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    auto values = property32(window, property, type);
    if (values.empty()) return std::nullopt;
    return values.front();
}

}  // namespace snoozle::platform
