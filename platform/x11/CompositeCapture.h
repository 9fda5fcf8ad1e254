#pragma once

#include <xcb/render.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/x11/CapturedImage.h"
#include "platform/x11/DisplayOutputs.h"
#include "platform/x11/XConnection.h"

namespace snoozle::platform {

// The server cannot keep our own windows out of a capture (no Composite, RENDER, XFIXES or DAMAGE).
class ExclusionUnavailable : public X11Error {
public:
    using X11Error::X11Error;
};

// The captured display is no longer lit.
class DisplayLost : public X11Error {
public:
    using X11Error::X11Error;
};

// Which windows a capture leaves out: those of `processID` (by _NET_WM_PID on the window or its
// client window, or registered as our own), except `keptWindows`.
struct WindowRule {
    int processID = 0;
    std::vector<std::uint32_t> keptWindows;
};

// A picture of one display composed from the XComposite pixmaps of the top-level windows, in
// stacking order, leaving out the windows the rule names, cropped to the display and scaled to
// the output size. The desktop background is the root's background pixmap property (_XROOTPMAP_ID,
// ESETROOT_PMAP_ID), else the root window's own background (a colour, or a tile set without the
// property), read once and kept until the root, the outputs or the property change. Windows with an alpha channel are blended over what lies below them. DAMAGE
// and structure events tell when anything shown has changed. Composition happens in the server,
// straight into shared-memory buffers (or read back through MIT-SHM when the server cannot draw
// into shared memory). Use from one thread.
class CompositeCapture {
public:
    enum class Content {
        windows,         // the desktop background and every window the rule allows
        desktopWindows,  // the background and the desktop-type windows only
        rootPixmap,      // the desktop background only
    };

    struct Options {
        std::uint32_t displayID = 0;
        WindowRule rule;
        int width = 0;  // output size in pixels
        int height = 0;
        Content content = Content::windows;
        // Composes in a server pixmap read back through MIT-SHM, as on servers that cannot draw
        // into shared memory.
        bool readBack = false;
        // The displays to find `displayID` among instead of the server's outputs (a layout the test
        // server cannot have); empty: the server's.
        std::vector<DisplayOutput> layout = {};
    };

    // Throws ExclusionUnavailable, DisplayLost (no display of that id) or X11Error.
    CompositeCapture(XConnection& connection, Options options);
    ~CompositeCapture();
    CompositeCapture(const CompositeCapture&) = delete;
    CompositeCapture& operator=(const CompositeCapture&) = delete;

    // Reads the events xcb has received. Throws X11Error when the connection broke.
    void processEvents();

    // Whether anything shown changed since the last composed image (true before the first).
    bool hasChanges() const { return changed_; }

    // Composes the current picture. Empty when every buffer is still held by earlier images (the
    // changes stay pending). Throws DisplayLost when the display went away, X11Error on a broken
    // connection.
    CapturedImage compose();

    const DisplayOutput& display() const { return display_; }

    // The windows the last composed image was made of, bottom to top.
    const std::vector<xcb_window_t>& composedWindows() const { return composedWindows_; }

private:
    struct Identity {
        xcb_window_t client = 0;  // the window holding WM_STATE (the window itself without a manager)
        bool ownedByProcess = false;
        bool desktop = false;
    };
    struct Tracked;
    struct Buffer;
    struct Layer;

    void queryExtensions();
    void loadFormats();
    void refreshDisplay();
    void refreshBackground();
    void copyRootBackground();
    std::vector<Layer> collectWindows();
    void resolveIdentities(const std::vector<xcb_window_t>& windows);
    bool wanted(xcb_window_t window, const Identity& identity) const;
    void track(xcb_window_t window, const XRect& rect, int border, xcb_visualid_t visual, std::vector<Layer>& layers);
    void release(xcb_window_t window, bool windowAlive);
    Buffer* freeBuffer();
    void ensureCanvas(int width, int height);
    void ensureOutputPixmap();
    void paint(xcb_render_picture_t target, const std::vector<Layer>& layers, const XRect& area,
               xcb_xfixes_region_t limit);
    // `canvasRegion` in output pixels: a new region, with the pixels bilinear scaling reads around it.
    xcb_xfixes_region_t scaledRegion(xcb_xfixes_region_t canvasRegion);
    CapturedImage lease(Buffer& buffer);

    XConnection& x_;
    Options options_;
    DisplayOutput display_;
    bool displayStale_ = false;
    bool backgroundStale_ = true;
    bool changed_ = true;
    bool repaintAll_ = true;  // the background or the display changed
    bool sharedPixmaps_ = false;
    std::uint8_t damageEvent_ = 0;
    std::uint8_t randrEvent_ = 0;
    bool randr_ = false;

    xcb_render_pictformat_t argb32_ = 0;
    xcb_render_pictformat_t rgb24_ = 0;
    struct VisualFormat {
        xcb_render_pictformat_t format = 0;
        bool alpha = false;
    };
    std::unordered_map<xcb_visualid_t, VisualFormat> visualFormats_;

    std::unordered_map<xcb_window_t, std::unique_ptr<Tracked>> tracked_;
    std::unordered_map<xcb_window_t, Identity> identities_;
    std::vector<xcb_window_t> damaged_;
    std::vector<xcb_window_t> renamed_;  // windows that got a new pixmap since the last composition
    std::vector<xcb_window_t> composedWindows_;
    std::vector<std::pair<xcb_window_t, XRect>> composedShape_;
    xcb_xfixes_region_t changedRegion_ = 0;
    xcb_xfixes_region_t parts_ = 0;

    xcb_render_picture_t background_ = 0;
    xcb_pixmap_t backgroundCopy_ = 0;  // the root's own background, when no property names a pixmap
    xcb_window_t probe_ = 0;           // the window last used to read it; its events are no change

    // Full-size picture composed before scaling (or before reading back).
    xcb_pixmap_t canvasPixmap_ = 0;
    xcb_render_picture_t canvas_ = 0;
    int canvasWidth_ = 0;
    int canvasHeight_ = 0;
    xcb_xfixes_region_t canvasStale_ = 0;
    // Output-size picture read back when the server cannot draw into shared memory.
    xcb_pixmap_t outputPixmap_ = 0;
    xcb_render_picture_t output_ = 0;

    std::vector<std::unique_ptr<Buffer>> buffers_;
};

}  // namespace snoozle::platform
