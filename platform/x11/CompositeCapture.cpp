/*
 * Composes an image of one display from the background and the pixmaps of its top-level windows,
 * leaving out those a rule excludes. The constructor redirects the windows off-screen and selects
 * events; processEvents turns the events into stale flags, a list of damaged windows and a changed
 * mark; compose reads these, collects the wanted windows, repaints what changed and leases the
 * result to the caller. Regions on the X server remember what is out of date in the canvas and in
 * the shared buffers, so a buffer that sat out some frames catches up when it is used again.
 */
#include "platform/x11/CompositeCapture.h"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/x11/OwnWindows.h"
#include "platform/x11/ShmSegment.h"

namespace snoozle::platform {
namespace {

// Images handed out and not yet released, plus the one being composed.
constexpr std::size_t kMaxBuffers = 4;

// RENDER takes 16.16 fixed-point numbers: 1.5 becomes 98304. Rounding instead of cutting keeps the
// result within half a step of the value.
xcb_render_fixed_t fixed(double value) {
    return static_cast<xcb_render_fixed_t>(std::lround(value * 65536.0));
}

// A negative size becomes 0, since the cast to unsigned would turn -1 into 65535. Positions are
// narrowed to 16 bits, the width of X coordinates.
xcb_rectangle_t rectangle(const XRect& rect) {
    return {static_cast<std::int16_t>(rect.x), static_cast<std::int16_t>(rect.y),
            static_cast<std::uint16_t>(std::max(rect.width, 0)), static_cast<std::uint16_t>(std::max(rect.height, 0))};
}

// Accepts a direct format with 8 bits a colour, red at bit 16, green at 8 and blue at 0. With
// `alpha` the top byte must be an alpha channel; without it the format must have no alpha bits.
bool isStandardFormat(const xcb_render_pictforminfo_t& info, std::uint8_t depth, bool alpha) {
    const auto& d = info.direct;
    return info.type == XCB_RENDER_PICT_TYPE_DIRECT && info.depth == depth && d.red_shift == 16 && d.red_mask == 0xff &&
           d.green_shift == 8 && d.green_mask == 0xff && d.blue_shift == 0 && d.blue_mask == 0xff &&
           (alpha ? (d.alpha_shift == 24 && d.alpha_mask == 0xff) : d.alpha_mask == 0);
}

}  // namespace

// Server objects kept for one top-level window between frames. The damage object lasts through
// resizes, while pixmap and picture are replaced together when the window gets new storage.
struct CompositeCapture::Tracked {
    xcb_damage_damage_t damage = 0;
    xcb_pixmap_t pixmap = 0;
    xcb_render_picture_t picture = 0;
    XRect rect;
    int border = 0;
    xcb_visualid_t visual = 0;
    bool alpha = false;
    bool stale = true;  // the window got a new pixmap (mapped again or resized)
    // A new damage object reports the whole window at once; that report carries the sequence
    // number of the creating request and is not a change.
    std::uint16_t creationSequence = 0;
    // Set once the first report was swallowed, so that a later event whose 16-bit sequence number
    // happens to match counts as a real change.
    bool creationReported = false;
};

// One shared memory image that can be handed out. The picture exists just when the server can draw
// into the segment; when it is 0, the pixels are read back into the segment instead.
struct CompositeCapture::Buffer {
    std::unique_ptr<ShmSegment> segment;
    xcb_pixmap_t pixmap = 0;
    xcb_render_picture_t picture = 0;
    xcb_xfixes_region_t stale = 0;  // what changed since this buffer was last painted
    // Held through a shared pointer because an image may outlive the buffer and still has to count
    // itself out.
    std::shared_ptr<std::atomic<int>> leases = std::make_shared<std::atomic<int>>(0);
};

// A window as one composition sees it. The picture still belongs to the Tracked entry, so that
// entry must not be released before painting ends.
struct CompositeCapture::Layer {
    xcb_window_t window = 0;
    XRect rect;  // screen coordinates, border included
    int border = 0;
    xcb_render_picture_t picture = 0;
    bool alpha = false;
};

namespace {

// The caller owns the region and must destroy it. An empty rectangle yields a region without
// rectangles, as the count passed is then 0.
xcb_xfixes_region_t makeRegion(xcb_connection_t* c, const XRect& rect) {
    const xcb_xfixes_region_t region = xcb_generate_id(c);
    const xcb_rectangle_t r = rectangle(rect);
    xcb_xfixes_create_region(c, region, rect.empty() ? 0 : 1, &r);
    return region;
}

void setRegion(xcb_connection_t* c, xcb_xfixes_region_t region, const XRect& rect) {
    const xcb_rectangle_t r = rectangle(rect);
    xcb_xfixes_set_region(c, region, rect.empty() ? 0 : 1, &r);
}

// Everything a picture can hold.
constexpr XRect kEverything{0, 0, 32767, 32767};

// The screen areas whose picture may differ between two stackings of windows (bottom to top):
// where a window came or went, and the old and new places of a window that moved, changed size
// or changed its place in the order among the windows both stackings hold.
std::vector<XRect> movedAreas(const std::vector<std::pair<xcb_window_t, XRect>>& before,
                              const std::vector<std::pair<xcb_window_t, XRect>>& after) {
    // Ranks are counted among the windows in both lists, so one that goes does not shift the
    // others: from A, B, C to B, C the ranks of B and C stay 0 and 1, and the result is A's old
    // place. From A, B, C to A, C, B the ranks of B and C swap, and the old and new places of both
    // are reported.
    std::unordered_map<xcb_window_t, std::size_t> indexBefore, indexAfter;
    for (std::size_t i = 0; i < before.size(); ++i) indexBefore[before[i].first] = i;
    for (std::size_t i = 0; i < after.size(); ++i) indexAfter[after[i].first] = i;
    std::unordered_map<xcb_window_t, int> orderBefore, orderAfter;
    for (const auto& [window, rect] : before)
        if (indexAfter.count(window)) orderBefore.emplace(window, static_cast<int>(orderBefore.size()));
    for (const auto& [window, rect] : after)
        if (indexBefore.count(window)) orderAfter.emplace(window, static_cast<int>(orderAfter.size()));

    std::vector<XRect> areas;
    for (const auto& [window, rect] : before)
        if (!indexAfter.count(window)) areas.push_back(rect);
    for (const auto& [window, rect] : after) {
        const auto old = indexBefore.find(window);
        if (old == indexBefore.end()) {
            areas.push_back(rect);
        } else if (before[old->second].second != rect || orderBefore[window] != orderAfter[window]) {
            // Both places are needed: the old one uncovers what lay beneath, the new one shows the
            // window.
            areas.push_back(before[old->second].second);
            areas.push_back(rect);
        }
    }
    return areas;
}

}  // namespace

// Extensions, formats and display come first because these steps can throw, and the destructor
// does not run for an object whose constructor threw. The redirection and the event selection that
// it would undo are set up after them.
CompositeCapture::CompositeCapture(XConnection& connection, Options options)
    : x_(connection), options_(std::move(options)) {
    // At least one pixel each way, since X refuses pixmaps of size 0 and scaledRegion and
    // ensureCanvas scale by these numbers.
    options_.width = std::max(options_.width, 1);
    options_.height = std::max(options_.height, 1);
    queryExtensions();
    loadFormats();
    refreshDisplay();

    xcb_connection_t* c = x_.get();
    changedRegion_ = makeRegion(c, {});
    parts_ = makeRegion(c, {});
    const xcb_window_t root = x_.root();
    // Redirection gives the windows off-screen pixmaps that also hold the parts hidden by others;
    // in automatic mode the server goes on drawing them to the screen. Naming a window's pixmap in
    // track fails without it.
    if (options_.content == Content::windows || options_.content == Content::desktopWindows)
        xcb_composite_redirect_subwindows(c, root, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    // Substructure events tell of top-level windows that come, go, move or restack; property
    // events tell of a new wallpaper pixmap.
    const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &events);
    if (randr_)
        xcb_randr_select_input(c, root,
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    x_.sync();
}

// Pictures go before the pixmaps they draw on, and the redirection is given back at the end. An
// image that a caller still holds keeps its pixels, as its lease has a reference of its own to the
// segment's memory.
CompositeCapture::~CompositeCapture() {
    // After a connection error the server drops this client's objects itself, and requests could
    // no longer reach it.
    if (x_.hasError()) return;
    xcb_connection_t* c = x_.get();
    for (auto& [window, tracked] : tracked_) {
        if (tracked->picture) xcb_render_free_picture(c, tracked->picture);
        if (tracked->pixmap) xcb_free_pixmap(c, tracked->pixmap);
        if (tracked->damage) xcb_damage_destroy(c, tracked->damage);
    }
    if (background_) xcb_render_free_picture(c, background_);
    if (backgroundCopy_) xcb_free_pixmap(c, backgroundCopy_);
    xcb_xfixes_destroy_region(c, changedRegion_);
    xcb_xfixes_destroy_region(c, parts_);
    if (canvasStale_) xcb_xfixes_destroy_region(c, canvasStale_);
    if (canvas_) xcb_render_free_picture(c, canvas_);
    if (canvasPixmap_) xcb_free_pixmap(c, canvasPixmap_);
    if (output_) xcb_render_free_picture(c, output_);
    if (outputPixmap_) xcb_free_pixmap(c, outputPixmap_);
    for (auto& buffer : buffers_) {
        if (buffer->picture) xcb_render_free_picture(c, buffer->picture);
        if (buffer->pixmap) xcb_free_pixmap(c, buffer->pixmap);
        xcb_xfixes_destroy_region(c, buffer->stale);
    }
    buffers_.clear();
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(c, x_.root(), XCB_CW_EVENT_MASK, &none);
    if (options_.content == Content::windows || options_.content == Content::desktopWindows)
        xcb_composite_unredirect_subwindows(c, x_.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_flush(c);
}

void CompositeCapture::queryExtensions() {
    xcb_connection_t* c = x_.get();
    for (xcb_extension_t* extension : {&xcb_composite_id, &xcb_render_id, &xcb_xfixes_id, &xcb_damage_id})
        if (!x_.hasExtension(extension))
            throw ExclusionUnavailable("The X server cannot compose windows (Composite, RENDER, XFIXES, DAMAGE).");

    // The questions go out together and are answered in one round trip. XFIXES and DAMAGE also
    // expect a client to state its version before it uses them.
    const auto compositeCookie = xcb_composite_query_version(c, 0, 4);
    const auto renderCookie = xcb_render_query_version(c, 0, 11);
    const auto xfixesCookie = xcb_xfixes_query_version(c, 5, 0);
    const auto damageCookie = xcb_damage_query_version(c, 1, 1);
    XReply<xcb_composite_query_version_reply_t> composite(
        xcb_composite_query_version_reply(c, compositeCookie, nullptr));
    XReply<xcb_render_query_version_reply_t> render(xcb_render_query_version_reply(c, renderCookie, nullptr));
    XReply<xcb_xfixes_query_version_reply_t> xfixes(xcb_xfixes_query_version_reply(c, xfixesCookie, nullptr));
    XReply<xcb_damage_query_version_reply_t> damage(xcb_damage_query_version_reply(c, damageCookie, nullptr));
    // Composite needs 0.2 for naming window pixmaps, XFIXES 2 for regions and RENDER 0.10 for the
    // pad repeat of the canvas. Composite 0.1 is turned down, while 0.4 and 1.0 pass.
    if (!composite || (composite->major_version == 0 && composite->minor_version < 2) || !render ||
        (render->major_version == 0 && render->minor_version < 10) || !xfixes || xfixes->major_version < 2 || !damage)
        throw ExclusionUnavailable("The X server's Composite, RENDER, XFIXES or DAMAGE is too old.");
    // Extension events have no fixed numbers: the server assigns a base at run time, and
    // processEvents compares against base plus offset.
    damageEvent_ = xcb_get_extension_data(c, &xcb_damage_id)->first_event;

    if (!x_.hasExtension(&xcb_shm_id)) throw X11Error("The X server offers no shared memory images.");
    XReply<xcb_shm_query_version_reply_t> shm(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    if (!shm) throw X11Error("The X server offers no shared memory images.");
    // With shared pixmaps the server can draw straight into a segment; otherwise compose has it
    // copy the finished pixels there.
    sharedPixmaps_ = shm->shared_pixmaps && shm->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP;

    if (x_.hasExtension(&xcb_randr_id)) {
        randr_ = true;
        randrEvent_ = xcb_get_extension_data(c, &xcb_randr_id)->first_event;
    }
}

// Records the two formats used for the capture's own pictures and, per visual, the format and
// whether it has alpha, which track needs to draw a window. The first matching format is kept,
// because an id that is set is not replaced.
void CompositeCapture::loadFormats() {
    xcb_connection_t* c = x_.get();
    XReply<xcb_render_query_pict_formats_reply_t> reply(
        xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr));
    if (!reply) throw X11Error("The X server lists no picture formats.");

    std::unordered_map<xcb_render_pictformat_t, bool> alphaOf;
    for (auto it = xcb_render_query_pict_formats_formats_iterator(reply.get()); it.rem;
         xcb_render_pictforminfo_next(&it)) {
        const xcb_render_pictforminfo_t& info = *it.data;
        alphaOf[info.id] = info.type == XCB_RENDER_PICT_TYPE_DIRECT && info.direct.alpha_mask != 0;
        if (!argb32_ && isStandardFormat(info, 32, true)) argb32_ = info.id;
        if (!rgb24_ && isStandardFormat(info, 24, false)) rgb24_ = info.id;
    }
    if (!argb32_ || !rgb24_) throw X11Error("The X server lacks 24- and 32-bit picture formats.");

    // Formats are listed by screen, depth and visual. A visual missing from this map makes track
    // skip its windows.
    for (auto screen = xcb_render_query_pict_formats_screens_iterator(reply.get()); screen.rem;
         xcb_render_pictscreen_next(&screen))
        for (auto depth = xcb_render_pictscreen_depths_iterator(screen.data); depth.rem;
             xcb_render_pictdepth_next(&depth))
            for (auto visual = xcb_render_pictdepth_visuals_iterator(depth.data); visual.rem;
                 xcb_render_pictvisual_next(&visual))
                visualFormats_[visual.data->visual] = {visual.data->format, alphaOf[visual.data->format]};
}

// A given layout replaces asking the server; if an id occurs twice in it, the last entry wins. The
// stale flag is cleared after success, so while the display is missing a later compose looks for
// it again.
void CompositeCapture::refreshDisplay() {
    std::optional<DisplayOutput> found;
    if (options_.layout.empty()) {
        found = findDisplay(x_, options_.displayID);
    } else {
        for (const auto& display : options_.layout)
            if (display.id == options_.displayID) found = display;
    }
    if (!found) throw DisplayLost("The captured display is no longer connected.");
    display_ = *found;
    displayStale_ = false;
}

void CompositeCapture::refreshBackground() {
    xcb_connection_t* c = x_.get();
    // Cleared at the start, so a background that cannot be had is not tried again until an event
    // marks it stale; paint fills with black meanwhile.
    backgroundStale_ = false;
    if (background_) xcb_render_free_picture(c, background_);
    if (backgroundCopy_) xcb_free_pixmap(c, backgroundCopy_);
    background_ = 0;
    backgroundCopy_ = 0;

    // Programs that set a wallpaper publish its pixmap under these root properties. The id can
    // outlive the pixmap, so its geometry is asked first. A dead pixmap, or a depth other than 24
    // or 32, moves on to the next name and after both to a copy of the root's own background.
    for (std::string_view name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        const auto pixmap = x_.firstProperty32(x_.root(), x_.atom(name), XCB_ATOM_PIXMAP);
        if (!pixmap || *pixmap == XCB_NONE) continue;
        XReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, *pixmap), nullptr));
        if (!geometry || (geometry->depth != 24 && geometry->depth != 32)) continue;
        background_ = xcb_generate_id(c);
        const std::uint32_t repeat = XCB_RENDER_REPEAT_NORMAL;  // a smaller picture tiles the root
        xcb_render_create_picture(c, background_, *pixmap, geometry->depth == 32 ? argb32_ : rgb24_,
                                  XCB_RENDER_CP_REPEAT, &repeat);
        return;
    }
    copyRootBackground();
}

// The root's own background cannot be asked for, and windows hide parts of it. A window at the bottom
// of the stack whose background is its parent's shows on screen exactly what the root shows there,
// and, drawn off-screen, holds the root's background over the whole screen in its pixmap.
void CompositeCapture::copyRootBackground() {
    xcb_connection_t* c = x_.get();
    const xcb_screen_t* screen = x_.screen();
    const auto root = visualFormats_.find(screen->root_visual);
    // Leaves `background_` at 0 when the root has another depth or its visual has no picture
    // format.
    if (root == visualFormats_.end() || (screen->root_depth != 24 && screen->root_depth != 32)) return;
    const std::uint16_t width = screen->width_in_pixels, height = screen->height_in_pixels;

    const xcb_window_t probe = xcb_generate_id(c);
    // The parent-relative background is what makes the window show the root's; override-redirect
    // keeps the window manager from framing or moving it.
    const std::uint32_t attributes[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, 1};
    xcb_create_window(c, screen->root_depth, probe, screen->root, 0, 0, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, attributes);
    // processEvents skips events of this id, since otherwise making the background would count as
    // a change and call for another frame. The id stays set after the window is gone, as its
    // events are read later.
    probe_ = probe;
    // For the short time it exists, the probe must not show up in a capture: the registration
    // makes `wanted` refuse it, and the process id set below does the same for a capture that goes
    // by that property.
    registerOwnWindow(probe);
    if (options_.rule.processID != 0) {
        const auto pid = static_cast<std::uint32_t>(options_.rule.processID);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, x_.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    }
    const std::uint32_t below = XCB_STACK_MODE_BELOW;
    // Lowered before it is mapped, so that it does not cover other windows for a moment.
    xcb_configure_window(c, probe, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    // Windows and desktop-window captures redirect every top-level window already.
    if (options_.content == Content::rootPixmap) xcb_composite_redirect_window(c, probe, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_map_window(c, probe);

    const xcb_pixmap_t drawn = xcb_generate_id(c);
    // A pixmap can be named just for a window that is redirected and viewable, hence after the
    // redirection and the mapping.
    xcb_composite_name_window_pixmap(c, probe, drawn);
    backgroundCopy_ = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, backgroundCopy_, screen->root, width, height);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, backgroundCopy_, 0, nullptr);
    // The copy does not depend on the probe, so the named pixmap and the window can go right after
    // it.
    xcb_copy_area(c, drawn, backgroundCopy_, gc, 0, 0, 0, 0, width, height);
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, drawn);
    xcb_destroy_window(c, probe);
    // The window has to be gone on the server before its registration ends; the other order would
    // leave a gap in which a capture could take it for a foreign window.
    x_.sync();
    unregisterOwnWindow(probe);

    background_ = xcb_generate_id(c);
    xcb_render_create_picture(c, background_, backgroundCopy_, root->second.format, 0, nullptr);
}

// Drains the queue without waiting for new events and records what the next compose has to do;
// nothing is drawn here.
void CompositeCapture::processEvents() {
    xcb_connection_t* c = x_.get();
    while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
        const XReply<xcb_generic_event_t> event(raw);
        // The top bit marks events sent by other clients and is masked off, so that those match
        // the same cases.
        const std::uint8_t type = event->response_type & 0x7f;
        switch (type) {
            case 0:  // an error about a window that went away meanwhile: the next frame sees it gone
                break;
            // Mapping gives a redirected window a new pixmap, so the named one is outdated. The
            // cached identity goes as well, since a client may change its properties while
            // unmapped.
            case XCB_MAP_NOTIFY: {
                const auto* e = reinterpret_cast<xcb_map_notify_event_t*>(raw);
                if (e->window == probe_) break;
                if (auto t = tracked_.find(e->window); t != tracked_.end()) t->second->stale = true;
                identities_.erase(e->window);
                changed_ = true;
                break;
            }
            case XCB_UNMAP_NOTIFY: {
                const auto* e = reinterpret_cast<xcb_unmap_notify_event_t*>(raw);
                if (e->window == probe_) break;
                if (auto t = tracked_.find(e->window); t != tracked_.end()) t->second->stale = true;
                identities_.erase(e->window);
                changed_ = true;
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                const auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(raw);
                if (e->window == probe_) break;
                // A resize replaces the window's pixmap, a mere move does not. The tracked rect
                // includes the border, so an event with width 800 and border 2 is compared as 804.
                if (auto t = tracked_.find(e->window); t != tracked_.end())
                    if (t->second->rect.width != e->width + 2 * e->border_width ||
                        t->second->rect.height != e->height + 2 * e->border_width)
                        t->second->stale = true;
                if (e->window == x_.root()) displayStale_ = backgroundStale_ = true;
                changed_ = true;
                break;
            }
            case XCB_DESTROY_NOTIFY: {
                const auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(raw);
                if (e->window == probe_) break;
                release(e->window, false);
                identities_.erase(e->window);
                changed_ = true;
                break;
            }
            case XCB_REPARENT_NOTIFY: {
                const auto* e = reinterpret_cast<xcb_reparent_notify_event_t*>(raw);
                // Under another parent the window is no longer top-level. It is still alive, so
                // its damage object has to be destroyed explicitly.
                if (e->parent != x_.root()) release(e->window, true);
                identities_.erase(e->window);
                changed_ = true;
                break;
            }
            // collectWindows reads order and place afresh, and movedAreas finds the difference, so
            // the mark is enough here.
            case XCB_CIRCULATE_NOTIFY:
            case XCB_GRAVITY_NOTIFY:
                changed_ = true;
                break;
            case XCB_PROPERTY_NOTIFY: {
                const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(raw);
                if (e->window == x_.root() &&
                    (e->atom == x_.atom("_XROOTPMAP_ID") || e->atom == x_.atom("ESETROOT_PMAP_ID"))) {
                    backgroundStale_ = true;
                    changed_ = true;
                }
                break;
            }
            default:
                if (type == damageEvent_ + XCB_DAMAGE_NOTIFY) {
                    const auto* e = reinterpret_cast<xcb_damage_notify_event_t*>(raw);
                    // The creation report is recognised by its sequence number and swallowed once.
                    // Other reports queue the window for compose, which takes the damaged parts
                    // from the server; until then the damage object stays non-empty and sends no
                    // further report.
                    const auto t = tracked_.find(e->drawable);
                    if (t != tracked_.end() && !t->second->creationReported &&
                        e->sequence == t->second->creationSequence) {
                        t->second->creationReported = true;
                        break;
                    }
                    damaged_.push_back(e->drawable);
                    changed_ = true;
                } else if (randr_ && (type == randrEvent_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                      type == randrEvent_ + XCB_RANDR_NOTIFY)) {
                    // A screen change can alter the display's place as well as the size of the
                    // root, so display and background are both fetched again.
                    displayStale_ = backgroundStale_ = true;
                    changed_ = true;
                }
                break;
        }
    }
    // A null from polling means either an empty queue or a broken connection; the error state
    // tells them apart.
    if (x_.hasError()) throw X11Error("The connection to the X server was lost.");
}

// Does nothing for an untracked window. The entry is erased, so references and iterators to it are
// invalid afterwards, and a loop over `tracked_` has to gather the windows first, as
// collectWindows does.
void CompositeCapture::release(xcb_window_t window, bool windowAlive) {
    const auto found = tracked_.find(window);
    if (found == tracked_.end()) return;
    xcb_connection_t* c = x_.get();
    Tracked& t = *found->second;
    if (t.picture) xcb_render_free_picture(c, t.picture);
    if (t.pixmap) xcb_free_pixmap(c, t.pixmap);
    // The server frees a destroyed window's damage object with the window.
    if (t.damage && windowAlive) xcb_damage_destroy(c, t.damage);
    tracked_.erase(found);
}

// Fills `identities_` in batches: WM_STATE of the windows, up to two levels of children with their
// WM_STATE, then process ids and types. Atoms aside, that makes at most six waits for the server,
// be it for one window or a hundred.
void CompositeCapture::resolveIdentities(const std::vector<xcb_window_t>& windows) {
    if (windows.empty()) return;
    xcb_connection_t* c = x_.get();
    const xcb_atom_t wmState = x_.atom("WM_STATE");
    const xcb_atom_t pid = x_.atom("_NET_WM_PID");
    const xcb_atom_t type = x_.atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t desktop = x_.atom("_NET_WM_WINDOW_TYPE_DESKTOP");

    // Every question is asked for all windows at once, so that the round trips do not grow with
    // the number of windows.
    auto withState = [&](const std::vector<xcb_window_t>& ws) {
        // Asking with length 0 brings back the type without the value, and a type of none means
        // the window lacks the property. The result has one entry per window in the order given,
        // which the callers index by.
        std::vector<xcb_get_property_cookie_t> cookies;
        for (xcb_window_t w : ws)
            cookies.push_back(xcb_get_property(c, 0, w, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
        std::vector<bool> states;
        for (auto cookie : cookies) {
            XReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
            states.push_back(reply && reply->type != XCB_ATOM_NONE);
        }
        return states;
    };

    // The client window of a window manager's frame: the window itself when it carries
    // WM_STATE, else the first descendant, two levels deep at most (top-most child first), that
    // does; else the window itself.
    std::unordered_map<xcb_window_t, xcb_window_t> clients;
    std::vector<std::pair<xcb_window_t, xcb_window_t>> pending;  // (top-level window, window to look under)
    const auto states = withState(windows);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (states[i])
            clients[windows[i]] = windows[i];
        else
            pending.emplace_back(windows[i], windows[i]);
    }
    for (int depth = 0; depth < 2 && !pending.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        for (const auto& entry : pending) cookies.push_back(xcb_query_tree(c, entry.second));
        std::vector<std::pair<xcb_window_t, xcb_window_t>> children;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            XReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, cookies[i], nullptr));
            if (!tree) continue;
            const xcb_window_t* list = xcb_query_tree_children(tree.get());
            // The tree lists children bottom to top, so walking it backwards puts the top-most
            // first, and the first hit below wins.
            for (int k = xcb_query_tree_children_length(tree.get()) - 1; k >= 0; --k)
                children.emplace_back(pending[i].first, list[k]);
        }
        std::vector<xcb_window_t> asked;
        for (const auto& entry : children) asked.push_back(entry.second);
        const auto childStates = withState(asked);
        pending.clear();
        for (std::size_t i = 0; i < children.size(); ++i) {
            // A sibling seen earlier has settled this top-level window. For a frame with a lower
            // child T and an upper child C that carries WM_STATE, C becomes the client and T is
            // passed over here.
            if (clients.count(children[i].first)) continue;
            if (childStates[i])
                clients[children[i].first] = children[i].second;
            else
                pending.push_back(children[i]);
        }
        // Siblings queued before the hit are dropped too, so the next level asks nothing about
        // settled windows.
        std::erase_if(pending, [&](const auto& entry) { return clients.count(entry.first) != 0; });
    }

    struct Asked {
        xcb_get_property_cookie_t pid;
        xcb_get_property_cookie_t type;
    };
    std::vector<std::pair<xcb_window_t, std::vector<Asked>>> asked;
    for (xcb_window_t window : windows) {
        const auto found = clients.find(window);
        const xcb_window_t client = found != clients.end() ? found->second : window;
        std::vector<Asked> questions;
        // The frame and its client are both asked, as either may carry the properties; a window
        // that is its own client is asked once.
        for (xcb_window_t w : {window, client}) {
            questions.push_back({xcb_get_property(c, 0, w, pid, XCB_ATOM_CARDINAL, 0, 1),
                                 xcb_get_property(c, 0, w, type, XCB_ATOM_ATOM, 0, 32)});
            if (client == window) break;
        }
        asked.emplace_back(window, std::move(questions));
        clients[window] = client;
    }
    const int self = options_.rule.processID;
    for (auto& [window, questions] : asked) {
        Identity identity;
        identity.client = clients[window];
        for (const Asked& question : questions) {
            XReply<xcb_get_property_reply_t> owner(xcb_get_property_reply(c, question.pid, nullptr));
            // Type, format and length are checked before the value is read, because other clients
            // write this property. A `self` of 0 turns the match by process off.
            if (self != 0 && owner && owner->type == XCB_ATOM_CARDINAL && owner->format == 32 &&
                xcb_get_property_value_length(owner.get()) >= 4 &&
                static_cast<int>(*static_cast<const std::uint32_t*>(xcb_get_property_value(owner.get()))) == self)
                identity.ownedByProcess = true;
            XReply<xcb_get_property_reply_t> types(xcb_get_property_reply(c, question.type, nullptr));
            if (types && types->type == XCB_ATOM_ATOM && types->format == 32) {
                const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(types.get()));
                const int count = xcb_get_property_value_length(types.get()) / 4;
                if (std::find(atoms, atoms + count, desktop) != atoms + count) identity.desktop = true;
            }
        }
        // Stored even when the replies were null, so the window is not asked about again until an
        // event erases the entry.
        identities_[window] = identity;
    }
}

// Own windows are refused unless the rule keeps them, by window or by client. Being kept lifts
// just that refusal: with desktop windows as the content, a kept window that is no desktop is
// still left out.
bool CompositeCapture::wanted(xcb_window_t window, const Identity& identity) const {
    const auto& kept = options_.rule.keptWindows;
    const bool isKept = std::find(kept.begin(), kept.end(), window) != kept.end() ||
                        std::find(kept.begin(), kept.end(), identity.client) != kept.end();
    const bool own = identity.ownedByProcess || isRegisteredOwnWindow(window) || isRegisteredOwnWindow(identity.client);
    if (own && !isKept) return false;
    if (options_.content == Content::desktopWindows) return identity.desktop;
    return options_.content == Content::windows;
}

// Brings the window's server objects up to date and appends its layer, so calls made bottom to top
// yield layers in stacking order. A visual without a picture format adds no layer, and
// collectWindows then releases what was tracked for the window.
void CompositeCapture::track(xcb_window_t window, const XRect& rect, int border, xcb_visualid_t visual,
                             std::vector<Layer>& layers) {
    const auto format = visualFormats_.find(visual);
    if (format == visualFormats_.end()) return;
    xcb_connection_t* c = x_.get();
    auto& slot = tracked_[window];
    if (!slot) {
        slot = std::make_unique<Tracked>();
        slot->damage = xcb_generate_id(c);
        // Events carry the low 16 bits of the sequence number, so the request's number is cut the
        // same way: 70000 becomes 4464.
        slot->creationSequence = static_cast<std::uint16_t>(
            xcb_damage_create(c, slot->damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY).sequence);
        // Empties the initial damage. At this report level an event comes when the region turns
        // from empty to non-empty, so damage left in place would silence later drawing.
        xcb_damage_subtract(c, slot->damage, XCB_NONE, XCB_NONE);
    }
    Tracked& t = *slot;
    // A named pixmap keeps its old size and contents when the window gets a new one, so it has to
    // be named again. Sizes are compared besides the flag because the geometry just read may be
    // newer than the last event processed.
    if (t.stale || t.rect.width != rect.width || t.rect.height != rect.height || t.visual != visual) {
        if (t.picture) xcb_render_free_picture(c, t.picture);
        if (t.pixmap) xcb_free_pixmap(c, t.pixmap);
        t.pixmap = xcb_generate_id(c);
        xcb_composite_name_window_pixmap(c, window, t.pixmap);
        t.picture = xcb_generate_id(c);
        xcb_render_create_picture(c, t.picture, t.pixmap, format->second.format, 0, nullptr);
        t.stale = false;
        // Makes compose repaint the whole window even when its place and order are unchanged.
        renamed_.push_back(window);
    }
    // Updated on a mere move as well: compose shifts the window's damage by this rect, and
    // processEvents compares new sizes against it.
    t.rect = rect;
    t.border = border;
    t.visual = visual;
    t.alpha = format->second.alpha;
    layers.push_back({window, rect, border, t.picture, t.alpha});
}

// Reads tree, attributes and geometry, drops windows that cannot be seen on the display, resolves
// unknown identities in one batch and tracks the wanted windows. Entries left without a layer are
// released, so `tracked_` and the result name the same windows.
std::vector<CompositeCapture::Layer> CompositeCapture::collectWindows() {
    std::vector<Layer> layers;
    if (options_.content == Content::rootPixmap) return layers;

    xcb_connection_t* c = x_.get();
    XReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, x_.root()), nullptr));
    if (!tree) throw X11Error("The connection to the X server was lost.");
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());

    std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
    std::vector<xcb_get_geometry_cookie_t> geometryCookies;
    for (int i = 0; i < count; ++i) {
        attributeCookies.push_back(xcb_get_window_attributes(c, children[i]));
        geometryCookies.push_back(xcb_get_geometry(c, children[i]));
    }
    struct Candidate {
        xcb_window_t window;
        XRect rect;
        int border;
        xcb_visualid_t visual;
    };
    std::vector<Candidate> candidates;
    std::vector<xcb_window_t> unknown;
    for (int i = 0; i < count; ++i) {
        XReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, attributeCookies[i], nullptr));
        XReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookies[i], nullptr));
        // A window may vanish between the requests; a reply is then null and the window is
        // skipped.
        if (!attributes || !geometry) continue;
        if (attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        // X gives the outer corner of the border but the size without it: 800 wide with a border
        // of 2 covers 804 pixels. The named pixmap includes the border as well.
        const XRect rect{geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                         geometry->height + 2 * geometry->border_width};
        if (!rect.intersects(display_.rect)) continue;
        candidates.push_back({children[i], rect, geometry->border_width, attributes->visual});
        if (!identities_.count(children[i])) unknown.push_back(children[i]);
    }
    resolveIdentities(unknown);

    std::vector<xcb_window_t> gone;
    for (const auto& candidate : candidates) {
        const auto identity = identities_.find(candidate.window);
        if (identity == identities_.end() || !wanted(candidate.window, identity->second)) continue;
        track(candidate.window, candidate.rect, candidate.border, candidate.visual, layers);
    }
    // Gathered first, because release erases from the map being walked here.
    for (const auto& [window, tracked] : tracked_)
        if (std::none_of(layers.begin(), layers.end(), [&](const Layer& l) { return l.window == window; }))
            gone.push_back(window);
    // Such a window may be destroyed already; the failed request then comes back as an event of
    // type 0, which processEvents ignores.
    for (xcb_window_t window : gone) release(window, true);
    return layers;
}

// Reuses a buffer without leases or adds one up to the limit. While four buffers are leased the
// result is null, and compose returns an empty image.
CompositeCapture::Buffer* CompositeCapture::freeBuffer() {
    // The acquire load pairs with the release in the Lease destructor, so reads by the last holder
    // are finished before the pixels are painted over.
    for (auto& buffer : buffers_)
        if (buffer->leases->load(std::memory_order_acquire) == 0) return buffer.get();
    if (buffers_.size() >= kMaxBuffers) return nullptr;

    xcb_connection_t* c = x_.get();
    auto buffer = std::make_unique<Buffer>();
    // A new segment holds no picture yet, so the whole buffer counts as out of date.
    buffer->stale = makeRegion(c, kEverything);
    // Four bytes a pixel: 1920 by 1080 takes 8294400 bytes. The factors are widened before
    // multiplying, so that a large size does not overflow int.
    buffer->segment = std::make_unique<ShmSegment>(
        x_, static_cast<std::size_t>(options_.width) * static_cast<std::size_t>(options_.height) * 4);
    if (sharedPixmaps_ && !options_.readBack) {
        buffer->pixmap = xcb_generate_id(c);
        xcb_shm_create_pixmap(c, buffer->pixmap, x_.root(), static_cast<std::uint16_t>(options_.width),
                              static_cast<std::uint16_t>(options_.height), 32, buffer->segment->id(), 0);
        buffer->picture = xcb_generate_id(c);
        xcb_render_create_picture(c, buffer->picture, buffer->pixmap, argb32_, 0, nullptr);
    }
    buffers_.push_back(std::move(buffer));
    return buffers_.back().get();
}

// Keeps a canvas of the requested size and returns at once when it fits. A new canvas is wholly
// out of date and, if the output has another size, carries the scaling as a transform of its
// picture.
void CompositeCapture::ensureCanvas(int width, int height) {
    if (canvas_ && canvasWidth_ == width && canvasHeight_ == height) return;
    xcb_connection_t* c = x_.get();
    if (canvas_) xcb_render_free_picture(c, canvas_);
    if (canvasPixmap_) xcb_free_pixmap(c, canvasPixmap_);
    canvasPixmap_ = xcb_generate_id(c);
    xcb_create_pixmap(c, 32, canvasPixmap_, x_.root(), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height));
    canvas_ = xcb_generate_id(c);
    // Bilinear sampling reads past the canvas at its edges; padding repeats the edge pixels there
    // instead of mixing in transparent ones.
    const std::uint32_t repeat = XCB_RENDER_REPEAT_PAD;
    xcb_render_create_picture(c, canvas_, canvasPixmap_, argb32_, XCB_RENDER_CP_REPEAT, &repeat);
    canvasWidth_ = width;
    canvasHeight_ = height;
    if (!canvasStale_) canvasStale_ = makeRegion(c, {});
    setRegion(c, canvasStale_, kEverything);
    if (width != options_.width || height != options_.height) {
        // Maps output pixels back onto the canvas: one factor per axis.
        const xcb_render_transform_t transform{fixed(double(width) / options_.width),
                                               0,
                                               0,
                                               0,
                                               fixed(double(height) / options_.height),
                                               0,
                                               0,
                                               0,
                                               fixed(1.0)};
        // RENDER transforms lead from destination to source, hence canvas size over output size:
        // 3840 onto 1920 gives 2.0, or 131072 in fixed point. The transform acts when the canvas
        // is read, not when paint draws into it.
        xcb_render_set_picture_transform(c, canvas_, transform);
        constexpr std::string_view filter = "bilinear";
        xcb_render_set_picture_filter(c, canvas_, static_cast<std::uint16_t>(filter.size()), filter.data(), 0, nullptr);
    }
}

// Target for scaling when the buffers have no pictures of their own. Its size comes from the
// options, so it is made once and kept.
void CompositeCapture::ensureOutputPixmap() {
    if (output_) return;
    xcb_connection_t* c = x_.get();
    outputPixmap_ = xcb_generate_id(c);
    xcb_create_pixmap(c, 32, outputPixmap_, x_.root(), static_cast<std::uint16_t>(options_.width),
                      static_cast<std::uint16_t>(options_.height));
    output_ = xcb_generate_id(c);
    xcb_render_create_picture(c, output_, outputPixmap_, argb32_, 0, nullptr);
}

// Draws the background and the layers into `target`, with each clip cut to `limit` so that pixels
// outside it keep their contents. Coordinates are relative to the display: with the display at x
// 1920, a window at 2000 lands at 80.
void CompositeCapture::paint(xcb_render_picture_t target, const std::vector<Layer>& layers, const XRect& area,
                             xcb_xfixes_region_t limit) {
    xcb_connection_t* c = x_.get();
    const int dx = -display_.rect.x;
    const int dy = -display_.rect.y;
    auto makeRegion = [&](const XRect& rect) { return snoozle::platform::makeRegion(c, rect); };

    // Top to bottom: each window shows where no opaque window above it lies.
    std::vector<xcb_xfixes_region_t> visible(layers.size());
    const xcb_xfixes_region_t covered = makeRegion({});
    const xcb_xfixes_region_t scratch = makeRegion({});
    for (std::size_t i = layers.size(); i-- > 0;) {
        const XRect rect = layers[i].rect.translated(dx, dy).intersected(area);
        visible[i] = makeRegion(rect);
        xcb_xfixes_subtract_region(c, visible[i], covered, visible[i]);
        xcb_xfixes_intersect_region(c, visible[i], limit, visible[i]);
        // A window with alpha lets lower ones show through, so it adds nothing to the covered
        // area.
        if (!layers[i].alpha && !rect.empty()) {
            const xcb_rectangle_t r = rectangle(rect);
            xcb_xfixes_set_region(c, scratch, 1, &r);
            xcb_xfixes_union_region(c, covered, scratch, covered);
        }
    }
    const xcb_xfixes_region_t uncovered = makeRegion(area);
    xcb_xfixes_subtract_region(c, uncovered, covered, uncovered);
    xcb_xfixes_intersect_region(c, uncovered, limit, uncovered);

    // Bottom to top: the background, then each window over what lies below it.
    xcb_xfixes_set_picture_clip_region(c, target, uncovered, 0, 0);
    if (background_) {
        // The background spans the whole root, so reading starts at the display's corner; this
        // also keeps a tiled picture in step with the root's origin.
        xcb_render_composite(c, XCB_RENDER_PICT_OP_SRC, background_, XCB_NONE, target,
                             static_cast<std::int16_t>(display_.rect.x), static_cast<std::int16_t>(display_.rect.y), 0,
                             0, 0, 0, static_cast<std::uint16_t>(area.width), static_cast<std::uint16_t>(area.height));
    } else {
        const xcb_render_color_t black{0, 0, 0, 0xffff};
        const xcb_rectangle_t r = rectangle(area);
        xcb_render_fill_rectangles(c, XCB_RENDER_PICT_OP_SRC, target, black, 1, &r);
    }
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const XRect rect = layers[i].rect.translated(dx, dy);
        xcb_xfixes_set_picture_clip_region(c, target, visible[i], 0, 0);
        // An opaque window replaces the pixels, while one with alpha is blended over what the
        // earlier rounds left, so the layers below it must be painted already.
        xcb_render_composite(c, layers[i].alpha ? XCB_RENDER_PICT_OP_OVER : XCB_RENDER_PICT_OP_SRC, layers[i].picture,
                             XCB_NONE, target, 0, 0, 0, 0, static_cast<std::int16_t>(rect.x),
                             static_cast<std::int16_t>(rect.y), static_cast<std::uint16_t>(rect.width),
                             static_cast<std::uint16_t>(rect.height));
    }
    // The clip is part of the picture's state and would otherwise limit later drawing to the
    // top-most window's region.
    xcb_xfixes_set_picture_clip_region(c, target, XCB_NONE, 0, 0);

    // Regions live on the server until destroyed; without this each frame would leave several
    // behind.
    for (const xcb_xfixes_region_t region : visible) xcb_xfixes_destroy_region(c, region);
    xcb_xfixes_destroy_region(c, covered);
    xcb_xfixes_destroy_region(c, scratch);
    xcb_xfixes_destroy_region(c, uncovered);
}

// Builds one frame from what processEvents recorded. An empty image means that no buffer was free
// or that reading the pixels back failed. In the first case `changed_` is left as it was, in the
// second it is set, so the change stays pending.
CapturedImage CompositeCapture::compose() {
    xcb_connection_t* c = x_.get();
    if (displayStale_) {
        refreshDisplay();
        // Kept in a member, so the full repaint still takes place if this call returns before
        // painting.
        repaintAll_ = true;
    }
    if (backgroundStale_) {
        refreshBackground();
        repaintAll_ = true;
    }
    // Taken before `changed_` and the damage list are cleared, so without a free buffer the
    // pending changes wait for the next call.
    Buffer* buffer = freeBuffer();
    if (!buffer) return {};
    changed_ = false;

    const std::vector<Layer> layers = collectWindows();
    std::vector<std::pair<xcb_window_t, XRect>> shape;
    for (const auto& layer : layers) shape.emplace_back(layer.window, layer.rect);
    composedWindows_.clear();
    for (const auto& layer : layers) composedWindows_.push_back(layer.window);

    // What changed since the last composition: everything after a change of the background or
    // the display; else where windows came, went, moved, changed size or order or got a new
    // pixmap, and the damaged parts of the windows. Taking the damage also re-arms its reports,
    // so that drawing during this composition reports again.
    const XRect area{0, 0, display_.rect.width, display_.rect.height};
    if (repaintAll_) {
        setRegion(c, changedRegion_, kEverything);
    } else {
        const auto moved = movedAreas(composedShape_, shape);
        std::vector<xcb_rectangle_t> rects;
        for (const XRect& rect : moved)
            rects.push_back(rectangle(rect.translated(-display_.rect.x, -display_.rect.y).intersected(area)));
        for (xcb_window_t window : renamed_)
            if (auto t = tracked_.find(window); t != tracked_.end())
                rects.push_back(
                    rectangle(t->second->rect.translated(-display_.rect.x, -display_.rect.y).intersected(area)));
        // Changes outside the display were cut down to empty rectangles above and need no
        // painting.
        std::erase_if(rects, [](const xcb_rectangle_t& r) { return r.width == 0 || r.height == 0; });
        xcb_xfixes_set_region(c, changedRegion_, static_cast<std::uint32_t>(rects.size()), rects.data());
    }
    renamed_.clear();
    // The next call compares against this shape, so it has to describe the picture about to be
    // painted.
    composedShape_ = std::move(shape);
    // A window may be listed twice or be gone. The second time round its damage is already taken
    // and adds nothing; without a tracked entry there is no damage object to ask.
    for (xcb_window_t window : damaged_) {
        const auto t = tracked_.find(window);
        if (t == tracked_.end()) continue;
        // The whole picture is painted anyway, so the damage is thrown away just to re-arm the
        // reports.
        if (repaintAll_) {
            xcb_damage_subtract(c, t->second->damage, XCB_NONE, XCB_NONE);
            continue;
        }
        xcb_damage_subtract(c, t->second->damage, XCB_NONE, parts_);
        // Damage is counted from the window's inner corner, past the border. With the window at
        // 2000, a border of 2 and the display at 1920, x shifts by 82, so damage at 10 lands at
        // 92.
        xcb_xfixes_translate_region(c, parts_,
                                    static_cast<std::int16_t>(t->second->rect.x + t->second->border - display_.rect.x),
                                    static_cast<std::int16_t>(t->second->rect.y + t->second->border - display_.rect.y));
        xcb_xfixes_union_region(c, changedRegion_, parts_, changedRegion_);
    }
    damaged_.clear();
    repaintAll_ = false;
    // Straight into the shared buffer, or into the canvas that is then scaled or read back.
    const bool scaled = area.width != options_.width || area.height != options_.height;
    const bool direct = !scaled && sharedPixmaps_ && !options_.readBack;
    xcb_render_picture_t target = buffer->picture;
    // Where buffers have pictures, the change is added to each of them, not just to this one. If A
    // is painted in frame 1 and B in frame 2, then A in frame 3 has to catch up on the changes of
    // frames 2 and 3.
    xcb_xfixes_region_t stale = buffer->stale;
    // Each buffer keeps what changed since it was last painted (scaled buffers: in canvas pixels).
    if (direct || (scaled && buffer->picture))
        for (auto& b : buffers_) xcb_xfixes_union_region(c, b->stale, changedRegion_, b->stale);
    // The canvas carries over from frame to frame whichever buffer is used, so it has a single
    // stale region of its own.
    if (!direct) {
        ensureCanvas(area.width, area.height);
        xcb_xfixes_union_region(c, canvasStale_, changedRegion_, canvasStale_);
        target = canvas_;
        stale = canvasStale_;
    }
    // Only what changed since this picture was last painted is painted again.
    paint(target, layers, area, stale);
    // `stale` names the region of whichever picture was just painted, the buffer's or the
    // canvas's, and that one is now up to date.
    setRegion(c, stale, {});

    xcb_drawable_t source = canvasPixmap_;
    if (scaled) {
        xcb_render_picture_t output = buffer->picture;
        source = buffer->pixmap;
        if (!buffer->picture) {
            ensureOutputPixmap();
            output = output_;
            source = outputPixmap_;
        }
        // A buffer of its own takes again only the output pixels whose canvas pixels changed.
        const xcb_xfixes_region_t clip = buffer->picture ? scaledRegion(buffer->stale) : XCB_NONE;
        // Without a clip, as with the output pixmap that the buffers share, the whole output is
        // drawn again.
        if (clip) xcb_xfixes_set_picture_clip_region(c, output, clip, 0, 0);
        xcb_render_composite(c, XCB_RENDER_PICT_OP_SRC, canvas_, XCB_NONE, output, 0, 0, 0, 0, 0, 0,
                             static_cast<std::uint16_t>(options_.width), static_cast<std::uint16_t>(options_.height));
        if (clip) {
            xcb_xfixes_set_picture_clip_region(c, output, XCB_NONE, 0, 0);
            xcb_xfixes_destroy_region(c, clip);
            // The buffer's region is cleared here and not after paint, because paint brought just
            // the canvas up to date.
            setRegion(c, buffer->stale, {});
        }
    }

    // The server draws on its own time, so the sync has to come before the pixels are handed out.
    // The read-back needs none, as its reply follows the copy.
    if (buffer->picture) {
        x_.sync();
    } else {
        XReply<xcb_shm_get_image_reply_t> image(
            xcb_shm_get_image_reply(c,
                                    xcb_shm_get_image(c, source, 0, 0, static_cast<std::uint16_t>(options_.width),
                                                      static_cast<std::uint16_t>(options_.height), ~0u,
                                                      XCB_IMAGE_FORMAT_Z_PIXMAP, buffer->segment->id(), 0),
                                    nullptr));
        if (!image) {
            if (x_.hasError()) throw X11Error("The connection to the X server was lost.");
            // The canvas is painted and its stale region empty by now, so without this mark
            // nothing would show that the frame was not delivered. The next call can read the same
            // canvas again.
            changed_ = true;
            return {};
        }
    }
    return lease(*buffer);
}

// Translates a canvas region into the output pixels it can influence. The caller destroys the
// result. If the region cannot be fetched, the answer covers everything, which costs time but
// loses no change.
xcb_xfixes_region_t CompositeCapture::scaledRegion(xcb_xfixes_region_t canvasRegion) {
    xcb_connection_t* c = x_.get();
    XReply<xcb_xfixes_fetch_region_reply_t> reply(
        xcb_xfixes_fetch_region_reply(c, xcb_xfixes_fetch_region(c, canvasRegion), nullptr));
    if (!reply) return makeRegion(c, kEverything);
    const xcb_rectangle_t* rects = xcb_xfixes_fetch_region_rectangles(reply.get());
    int count = xcb_xfixes_fetch_region_rectangles_length(reply.get());
    // Many small rectangles: their bounds are as good.
    if (count > 64) {
        rects = &reply->extents;
        count = 1;
    }
    // From 3840 to 1920 wide the factor is 0.5: a change at x 100, 10 wide, spans 99 to 111 with
    // its margin, hence 49.5 to 55.5, rounded outwards to 49 and 56.
    const double sx = double(options_.width) / canvasWidth_;
    const double sy = double(options_.height) / canvasHeight_;
    std::vector<xcb_rectangle_t> scaled;
    for (int i = 0; i < count; ++i) {
        // Bilinear filtering reads one canvas pixel beyond each output pixel's place.
        const int x0 = std::max(int(std::floor((rects[i].x - 1) * sx)), 0);
        const int y0 = std::max(int(std::floor((rects[i].y - 1) * sy)), 0);
        const int x1 = std::min(int(std::ceil((rects[i].x + rects[i].width + 1) * sx)), options_.width);
        const int y1 = std::min(int(std::ceil((rects[i].y + rects[i].height + 1) * sy)), options_.height);
        if (x1 > x0 && y1 > y0) scaled.push_back(rectangle({x0, y0, x1 - x0, y1 - y0}));
    }
    const xcb_xfixes_region_t region = xcb_generate_id(c);
    // With an empty list the region has no rectangles, so the caller's clipped drawing changes
    // nothing.
    xcb_xfixes_create_region(c, region, static_cast<std::uint32_t>(scaled.size()), scaled.data());
    return region;
}

// Hands out the buffer without copying pixels. The image's pointer owns a Lease, so the buffer
// stays reserved until the last copy of that pointer is gone.
CapturedImage CompositeCapture::lease(Buffer& buffer) {
    // Keeps the mapping alive and the buffer out of reuse while any image shows it.
    struct Lease {
        Lease(std::shared_ptr<std::uint8_t> m, std::shared_ptr<std::atomic<int>> c)
            : memory(std::move(m)), count(std::move(c)) {
            count->fetch_add(1, std::memory_order_relaxed);
        }
        // This can run on another thread and after the capture itself is destroyed; the shared
        // counter is still there then.
        ~Lease() { count->fetch_sub(1, std::memory_order_release); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        std::shared_ptr<std::uint8_t> memory;
        std::shared_ptr<std::atomic<int>> count;
    };
    auto held = std::make_shared<Lease>(buffer.segment->memory(), buffer.leases);
    CapturedImage image;
    // Shares ownership with the Lease while pointing at the pixels, so dropping the image's
    // pointer is what ends the lease.
    image.pixels = std::shared_ptr<const std::uint8_t>(held, buffer.segment->data());
    image.width = options_.width;
    image.height = options_.height;
    image.stride = static_cast<std::size_t>(options_.width) * 4;
    return image;
}

}  // namespace snoozle::platform
