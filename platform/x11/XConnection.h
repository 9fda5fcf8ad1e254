#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace snoozle::platform {

// A failure talking to the X server.
class X11Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

// An xcb reply, freed with the object.
template <typename T>
using XReply = std::unique_ptr<T, FreeReply>;

// A rectangle in pixels, x and y of its top-left corner.
struct XRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    XRect intersected(const XRect& other) const;
    bool intersects(const XRect& other) const { return !intersected(other).empty(); }
    XRect translated(int dx, int dy) const { return {x + dx, y + dy, width, height}; }
    friend bool operator==(const XRect&, const XRect&) = default;
};

// One connection to the X server of `DISPLAY` (or the named display) and its first screen.
class XConnection {
public:
    // Throws X11Error when the display cannot be opened.
    explicit XConnection(const char* displayName = nullptr);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    xcb_screen_t* screen() const { return screen_; }
    xcb_window_t root() const { return screen_->root; }
    // The root window's current size (it changes with RandR), asked of the server.
    XRect screenRect();
    int fileDescriptor() const { return xcb_get_file_descriptor(connection_); }
    bool hasError() const { return xcb_connection_has_error(connection_) != 0; }

    // Whether the server offers the extension (answered from xcb's cache after the first ask).
    bool hasExtension(xcb_extension_t* extension) const;

    // The interned atom of `name`, cached per connection.
    xcb_atom_t atom(std::string_view name);

    // Sends everything and waits until the server has handled it. Throws X11Error when the
    // connection is broken.
    void sync();

    // The 32-bit values of a window property (CARDINAL, ATOM, WINDOW, PIXMAP...), empty when the
    // window lacks it or the format is not 32.
    std::vector<std::uint32_t> property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
    std::optional<std::uint32_t> firstProperty32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    std::unordered_map<std::string, xcb_atom_t> atoms_;
};

}  // namespace snoozle::platform
