// The X11 overlay window's stacking and unmapping on a private X server.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/X11OverlayServices.h"
#include "gpu/Gpu.h"
#include "tests/app/OverlayX11Support.h"
#include "tests/platform/XTestWindows.h"
#include "tests/platform/XvfbServer.h"

namespace snoozle::test {
namespace {

// The children in a query-tree reply are ordered bottom to top, so the last one is the top of the
// stack. A failed query and an empty root both give 0. The reply belongs to the caller, so the id
// is copied out before the free.
xcb_window_t topmost(xcb_connection_t* c, xcb_window_t root) {
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return 0;
    const int n = xcb_query_tree_children_length(tree);
    const xcb_window_t top = n > 0 ? xcb_query_tree_children(tree)[n - 1] : 0;
    std::free(tree);
    return top;
}

// 0xFF stands for a failed query and equals none of X's map states (0 to 2), so a destroyed window
// cannot pass for an unmapped one.
std::uint8_t mapState(xcb_connection_t* c, xcb_window_t window) {
    auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const std::uint8_t state = attributes ? attributes->map_state : 0xFF;
    std::free(attributes);
    return state;
}

// One server and one engine for the suite: the Vulkan driver keeps per-display state for the process.
class X11OverlayServicesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new XvfbServer(320, 200);
        // Returning here leaves engine_ null, which SetUp takes as the sign to skip. server_ is
        // set in either case, so SetUp can call it unchecked.
        if (!server_->running() || !gpu::Device::systemDefault()) return;
        services_ = new X11OverlayServices();
        engine_ = new std::shared_ptr<OverlayEngine>(services_->makeEngine());
    }
    static void TearDownTestSuite() {
        // Reverse order of creation: the engine came from the services, and the X server must
        // outlive both. After an early return the first two are null, which delete ignores.
        delete engine_;
        delete services_;
        delete server_;
    }
    void SetUp() override {
        if (!server_->running()) GTEST_SKIP() << "Xvfb unavailable";
        if (!engine_) GTEST_SKIP() << "no Vulkan device";
        const auto screen = services_->builtInScreen();
        ASSERT_TRUE(screen);
        panel_ = services_->makePanel(*screen, OverlayLevel::aboveMenuBar, *engine_);
        panel_->orderFront();
        // The panel's window is found by listing what is shown right after orderFront, so exactly
        // one may be there.
        const auto shown = shownOwnWindows(windows_);
        ASSERT_EQ(shown.size(), 1u);
        window_ = shown.front();
    }
    void TearDown() override { panel_.reset(); }

    static inline XvfbServer* server_ = nullptr;
    static inline X11OverlayServices* services_ = nullptr;
    static inline std::shared_ptr<OverlayEngine>* engine_ = nullptr;
    XTestWindows windows_;
    std::unique_ptr<OverlayPanel> panel_;
    xcb_window_t window_ = 0;
};

TEST_F(X11OverlayServicesTest, AnotherOverlayMappedOrRaisedAboveIsCoveredAgain) {
    auto* c = windows_.connection();
    const xcb_window_t other = windows_.create(0, 0, 100, 100, kRed, {.overrideRedirect = true});
    EXPECT_TRUE(pumpUntil([&] { return topmost(c, windows_.root()) == window_; }));

    // Raised again later.
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    // A stack mode with no sibling named puts the window above all its siblings, the overlay
    // included.
    xcb_configure_window(c, other, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(c);
    EXPECT_TRUE(pumpUntil([&] { return topmost(c, windows_.root()) == window_; }));

    // Once hidden it no longer insists.
    panel_->orderOut();
    const xcb_window_t later = windows_.create(0, 0, 50, 50, kBlue, {.overrideRedirect = true});
    // A check that nothing happens needs time to fail: up to 20 rounds of 5 ms let a panel that
    // still restacked itself do so.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(topmost(c, windows_.root()), later);
}

// orderOut returns only once the server has unmapped the window: while another client holds the
// server it cannot return.
TEST_F(X11OverlayServicesTest, OrderOutWaitsUntilTheServerHasUnmappedTheWindow) {
    auto* c = windows_.connection();
    xcb_grab_server(c);
    // The grab must be in force before the thread starts, or the server could handle the unmap
    // first and orderOut would return early.
    windows_.sync();
    std::atomic<bool> returned{false};
    // orderOut blocks while the grab lasts, and only this thread can end the grab, so the call
    // needs a thread of its own.
    std::thread hide([&] {
        panel_->orderOut();
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(returned.load());
    xcb_ungrab_server(c);
    // Without the flush the ungrab could stay in xcb's output buffer, and the join below would
    // wait forever.
    xcb_flush(c);
    hide.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(mapState(c, window_), XCB_MAP_STATE_UNMAPPED);
}

}  // namespace
}  // namespace snoozle::test
