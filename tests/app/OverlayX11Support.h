#pragma once
// What the overlay tests on a private X server share.
#include <QCoreApplication>
#include <QEventLoop>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "app/AppController.h"
#include "app/X11OverlayServices.h"
#include "platform/x11/OwnWindows.h"
#include "render/FoldRenderer.h"
#include "tests/app/AppControllerFakes.h"
#include "tests/platform/XTestWindows.h"

namespace snoozle::test {

constexpr std::uint32_t kRed = 0xE02020;
constexpr std::uint32_t kBlue = 0x2040E0;
constexpr std::uint32_t kGreen = 0x20E020;

// Runs the main loop until `done` holds; false after a generous bound (a hang, not a timing).
inline bool pumpUntil(const std::function<bool()>& done) {
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The viewable windows of ours on the root: the overlay while it shows.
inline std::vector<xcb_window_t> shownOwnWindows(XTestWindows& x) {
    auto* c = x.connection();
    std::vector<xcb_window_t> found;
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, x.root()), nullptr);
    if (!tree) return found;
    const auto* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        if (!platform::isRegisteredOwnWindow(children[i])) continue;
        auto* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && attributes->override_redirect)
            found.push_back(children[i]);
        std::free(attributes);
    }
    std::free(tree);
    return found;
}


inline bool near(std::uint32_t pixel, std::uint32_t rgb) {
    for (int shift : {0, 8, 16}) {
        const int a = int((pixel >> shift) & 0xFF);
        const int b = int((rgb >> shift) & 0xFF);
        if (std::abs(a - b) > 8) return false;
    }
    return true;
}

// A launched controller with the real overlay services and the effect switched on, its prepared
// engine built. Lid samples carry times well behind the renderer's clock, so its lid motion is at
// its end.
inline AppController& startOverlayController(ControllerHarness& h) {
    h.clock = FoldRenderer::mediaTime() - 30;
    auto services = h.services();
    services.overlay = std::make_shared<X11OverlayServices>();
    h.controller = std::make_unique<AppController>(false, std::move(services));
    AppController& c = *h.controller;
    c.applicationDidFinishLaunching();
    c.setEnabled(true, true);
    h.workers.runAll();  // the prepared engine, the wallpaper and the posters
    return c;
}

}  // namespace snoozle::test
