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
        if (geometry && (geometry->depth == 24 || geometry->depth == 32)) return true;
    }
    return false;
}

bool anyWindowOver(XConnection& x, const XRect& area) {
    xcb_connection_t* c = x.get();
    XReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, x.root()), nullptr));
    if (!tree) throw X11Error("The connection to the X server was lost.");
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        XReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        XReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr));
        if (g && XRect{g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width}.intersects(area))
            return true;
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
    if (!desktops.empty()) return image;

    if (!anyWindowOver(x, display.rect)) return composeOnce(x, display, width, height, Content::rootWindow);
    return std::nullopt;
}

}  // namespace snoozle::platform
