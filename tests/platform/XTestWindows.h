/*
 * Gives tests solid-coloured X windows, window-manager style frames and a root background pixmap,
 * so that captured pixels can be compared with known colours. Everything goes through one XCB
 * connection, opened on the display named by DISPLAY when the object is built and closed with it.
 * The methods that create or change something queue their requests and then call sync(), so the
 * server has handled them before the caller goes on to capture.
 */
#pragma once

// Coloured test windows on an X server, made with a connection of the test's own.

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace snoozle::test {

// Defined outside XTestWindows because create() uses `= {}` as a default argument, and the default
// member initializers of a nested struct cannot be used before the enclosing class is complete.
struct TestWindowOptions {
    // Premultiplied means that half-transparent red is 0x80800000, not 0x80FF0000.
    bool argb = false;  // a 32-bit visual; the colour is premultiplied ARGB
    bool overrideRedirect = false;
    int pid = 0;               // _NET_WM_PID when not 0
    bool desktopType = false;  // _NET_WM_WINDOW_TYPE_DESKTOP
};

class XTestWindows {
public:
    using Options = TestWindowOptions;

    // xcb_connect returns a connection object even when it fails, so the error has to be asked for
    // separately. The screen pointer taken below points into the connection's own setup data and
    // lasts only as long as the connection.
    XTestWindows() : c_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(c_)) throw std::runtime_error("no X display");
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    }
    ~XTestWindows() { xcb_disconnect(c_); }

    xcb_connection_t* connection() const { return c_; }
    xcb_window_t root() const { return screen_->root; }

    // A mapped window at (x, y) of width x height, filled with `colour` (0xRRGGBB, or 0xAARRGGBB
    // for an ARGB window).
    xcb_window_t create(int x, int y, int width, int height, std::uint32_t colour, Options options = {}) {
        const xcb_window_t window = xcb_generate_id(c_);
        std::uint8_t depth = XCB_COPY_FROM_PARENT;
        xcb_visualid_t visual = screen_->root_visual;
        std::uint32_t colormap = 0;
        if (options.argb) {
            depth = 32;
            visual = argbVisual();
            colormap = xcb_generate_id(c_);
            xcb_create_colormap(c_, XCB_COLORMAP_ALLOC_NONE, colormap, screen_->root, visual);
        }
        // The values must follow the order of the mask bits, from lowest to highest, which is why
        // the colormap comes last. A window whose depth differs from its parent's also needs its
        // own border pixel and colormap, since inheriting them makes the server refuse the window
        // with BadMatch.
        std::uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT;
        std::uint32_t values[4] = {colour, 0, options.overrideRedirect ? 1u : 0u, 0};
        if (options.argb) {
            mask |= XCB_CW_COLORMAP;
            values[3] = colormap;
        }
        xcb_create_window(c_, depth, window, screen_->root, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, visual, mask, values);
        if (options.pid) {
            const std::uint32_t pid = static_cast<std::uint32_t>(options.pid);
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        }
        if (options.desktopType) {
            const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                                &type);
        }
        xcb_map_window(c_, window);
        sync();
        return window;
    }

    // A window manager's frame (`frameColour`, no properties) holding a client window
    // (`clientColour`, WM_STATE and the given _NET_WM_PID) 5 pixels in. Returns {frame, client}.
    std::pair<xcb_window_t, xcb_window_t> framed(int x, int y, int width, int height, std::uint32_t frameColour,
                                                 std::uint32_t clientColour, int pid) {
        // The client sits inside the frame, so a 100 x 80 frame holds a 90 x 70 client. Width and
        // height must be above 10, or the client's size becomes zero or wraps around in 16 bits.
        const xcb_window_t frame = xcb_generate_id(c_);
        const xcb_window_t client = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, frame, screen_->root, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                          XCB_CW_BACK_PIXEL, &frameColour);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, client, frame, 5, 5, static_cast<std::uint16_t>(width - 10),
                          static_cast<std::uint16_t>(height - 10), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen_->root_visual, XCB_CW_BACK_PIXEL, &clientColour);
        const std::uint32_t state[2] = {1, 0};  // NormalState, no icon
        const xcb_atom_t wmState = atom("WM_STATE");
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, client, wmState, wmState, 32, 2, state);
        const std::uint32_t owner = static_cast<std::uint32_t>(pid);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, client, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &owner);
        // The client is mapped first but stays invisible while its parent is unmapped, so mapping
        // the frame shows both together.
        xcb_map_window(c_, client);
        xcb_map_window(c_, frame);
        sync();
        return {frame, client};
    }

    void recolour(xcb_window_t window, std::uint32_t colour) {
        xcb_change_window_attributes(c_, window, XCB_CW_BACK_PIXEL, &colour);
        // A new background pixel does not repaint the window by itself. Clearing does, and a width
        // and height of 0 reach to the window's far edges.
        xcb_clear_area(c_, 0, window, 0, 0, 0, 0);
        sync();
    }

    void move(xcb_window_t window, int x, int y) {
        // Negative positions survive the cast: -5 becomes 0xFFFFFFFB, whose low 16 bits the server
        // reads as -5 again.
        const std::uint32_t values[2] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
        xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        sync();
    }

    void raise(xcb_window_t window) {
        // With no sibling given, "above" means the top of the whole sibling stack.
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        sync();
    }

    void destroy(xcb_window_t window) {
        xcb_destroy_window(c_, window);
        sync();
    }

    // A pixmap of the root's depth filled with `colour`, set as the desktop background pixmap.
    xcb_pixmap_t setBackgroundPixmap(std::uint32_t colour, const char* property = "_XROOTPMAP_ID") {
        const xcb_pixmap_t pixmap = xcb_generate_id(c_);
        xcb_create_pixmap(c_, screen_->root_depth, pixmap, screen_->root, screen_->width_in_pixels,
                          screen_->height_in_pixels);
        const xcb_gcontext_t gc = xcb_generate_id(c_);
        xcb_create_gc(c_, gc, pixmap, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t all{0, 0, screen_->width_in_pixels, screen_->height_in_pixels};
        xcb_poly_fill_rectangle(c_, pixmap, gc, 1, &all);
        xcb_free_gc(c_, gc);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, screen_->root, atom(property), XCB_ATOM_PIXMAP, 32, 1, &pixmap);
        // On a repeated call for the same property the old pixmap is freed only after the property
        // names the new one, so a reader is not sent to a freed pixmap. This object keeps
        // ownership of the returned pixmap, so callers must not free it.
        if (background_) xcb_free_pixmap(c_, background_);
        background_ = pixmap;
        sync();
        return pixmap;
    }

    // Creates the atom if the server does not know it yet. A failed request gives XCB_ATOM_NONE.
    // The reply is allocated by XCB and belongs to the caller.
    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return a;
    }

    // The server handles a connection's requests in order, so waiting for the reply to this
    // harmless query proves that the earlier ones have been processed.
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

private:
    // Returns the first TrueColor visual of depth 32 and throws when the screen offers none, so an
    // ARGB test fails loudly instead of drawing opaque windows.
    xcb_visualid_t argbVisual() const {
        for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem; xcb_depth_next(&d)) {
            if (d.data->depth != 32) continue;
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) return v.data->visual_id;
        }
        throw std::runtime_error("no 32-bit visual");
    }

    xcb_connection_t* c_;
    xcb_screen_t* screen_;
    xcb_pixmap_t background_ = 0;
};

}  // namespace snoozle::test
