// The compositing-manager check that picks the overlay's visual, and the pointer hiding.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include "platform/x11/CursorVisibility.h"
#include "platform/x11/OverlayWindow.h"
#include "platform/x11/XConnection.h"
#include "tests/platform/XTestWindows.h"
#include "tests/platform/XvfbServer.h"

namespace snoozle::platform {
namespace {

class OverlayWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server_.running()) GTEST_SKIP() << "Xvfb unavailable";
    }
    test::XvfbServer server_{320, 200};
};

TEST_F(OverlayWindowTest, ACompositingManagerIsSeenByItsSelection) {
    XConnection x;
    EXPECT_FALSE(compositingManagerRunning(x));

    // Another client takes the screen's compositing-manager selection, as a compositor does.
    test::XTestWindows compositor;
    const xcb_window_t owner = compositor.create(0, 0, 1, 1, 0, {.overrideRedirect = true});
    xcb_set_selection_owner(compositor.connection(), owner, compositor.atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
    compositor.sync();
    EXPECT_TRUE(compositingManagerRunning(x));

    compositor.destroy(owner);  // the selection goes with its window
    EXPECT_FALSE(compositingManagerRunning(x));
}

TEST_F(OverlayWindowTest, TheCursorIsHiddenOnceAndShownAgain) {
    CursorVisibility cursor;
    EXPECT_FALSE(cursor.isHidden());
    EXPECT_TRUE(cursor.hide());
    EXPECT_TRUE(cursor.hide());
    EXPECT_TRUE(cursor.isHidden());
    cursor.show();
    EXPECT_FALSE(cursor.isHidden());
    cursor.show();  // nothing outstanding
    EXPECT_FALSE(cursor.isHidden());
}

TEST(OverlayWindowWithoutDisplay, HidingTheCursorFailsQuietly) {
    CursorVisibility cursor(":99999");
    EXPECT_FALSE(cursor.hide());
    EXPECT_FALSE(cursor.isHidden());
    cursor.show();
}

}  // namespace
}  // namespace snoozle::platform
