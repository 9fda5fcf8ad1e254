/*
 * Chooses which source a display's picture is composed from and runs a fresh capture for it. A
 * usable background pixmap settles the choice at once; otherwise the desktop windows are tried,
 * and the root window is composed only when there were none.
 */
#include "platform/x11/DesktopPicture.h"

#include <unistd.h>

#include <string_view>

#include "platform/x11/CompositeCapture.h"

namespace snoozle::platform {
namespace {

bool hasBackgroundPixmap(XConnection& x) {
    for (std::string_view name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        const auto pixmap = x.firstProperty32(x.root(), x.atom(name), XCB_ATOM_PIXMAP);
        if (!pixmap || *pixmap == XCB_NONE) continue;
        XReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), *pixmap), nullptr));
        // A property can outlive its pixmap. The geometry reply is then null and the next property
        // name is tried, as it is for a pixmap of another depth, such as 16.
        if (geometry && (geometry->depth == 24 || geometry->depth == 32)) return true;
    }
    return false;
}

CapturedImage composeOnce(XConnection& x, const DisplayOutput& display, int width, int height,
                          CompositeCapture::Content content, std::vector<xcb_window_t>* windows = nullptr) {
    CompositeCapture capture(x, {display.id, {static_cast<int>(getpid()), {}}, width, height, content});
    CapturedImage image = capture.compose();
    if (windows) *windows = capture.composedWindows();
    return image;
}

}  // namespace

std::optional<CapturedImage> desktopPicture(XConnection& x, const DisplayOutput& display, int width, int height) {
    using Content = CompositeCapture::Content;
    if (hasBackgroundPixmap(x)) return composeOnce(x, display, width, height, Content::rootPixmap);

    std::vector<xcb_window_t> desktops;
    CapturedImage image = composeOnce(x, display, width, height, Content::desktopWindows, &desktops);
    // The test is on the windows composed, not on the image, whose pixels cannot tell whether a
    // desktop window was there.
    if (!desktops.empty()) return image;

    return composeOnce(x, display, width, height, Content::rootPixmap);
}

}  // namespace snoozle::platform
