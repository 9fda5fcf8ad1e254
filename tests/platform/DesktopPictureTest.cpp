/*
 * Checks what desktopPicture() returns on a private 640 by 400 X server, by reading single pixels
 * of the result. A test paints the root or creates windows through windows_, then takes the
 * picture through the separate connection x_. The candidate sources get different colours, so one
 * pixel tells which of them ended up in the picture.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/x11/DesktopPicture.h"
#include "tests/platform/XTestWindows.h"
#include "tests/platform/XvfbServer.h"

namespace snoozle::platform {
namespace {

constexpr std::uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff;

// A pixel is four bytes in the order blue, green, red and one unused here, so they are put
// together as 0xRRGGBB to match the constants above. Rows are found by stride, which need not
// equal width * 4.
std::uint32_t rgb(const CapturedImage& image, int x, int y) {
    const std::uint8_t* p = image.pixels.get() + static_cast<std::size_t>(y) * image.stride + x * 4;
    return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

class DesktopPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server_.running()) GTEST_SKIP() << "Xvfb unavailable";
        windows_.emplace();
        x_.emplace();
    }
    // The default size is half the screen both ways, so picture point (x, y) shows screen point
    // (2x, 2y).
    std::optional<CapturedImage> picture(int width = 320, int height = 200) {
        return desktopPicture(*x_, builtInDisplay(*x_), width, height);
    }

    // Declared first so that it is destroyed last, after both clients have gone.
    test::XvfbServer server_{640, 400};
    std::optional<test::XTestWindows> windows_;
    std::optional<XConnection> x_;
};

TEST_F(DesktopPictureTest, BackgroundPixmapComesFirst) {
    for (const char* property : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        SCOPED_TRACE(property);
        windows_->setBackgroundPixmap(property[0] == '_' ? kBlue : kGreen, property);
        // The first round leaves its property on the root; it has to go, or blue would still be a
        // possible answer in the second round.
        if (property[0] == 'E')
            xcb_delete_property(windows_->connection(), windows_->root(), windows_->atom("_XROOTPMAP_ID"));
        // Covers the whole screen in red, so a picture that preferred desktop windows to the root
        // property would show it.
        windows_->create(0, 0, 640, 400, kRed, {.desktopType = true});
        const auto image = picture();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 320);
        EXPECT_EQ(image->height, 200);
        EXPECT_EQ(rgb(*image, 100, 100), property[0] == '_' ? kBlue : kGreen);
    }
}

TEST_F(DesktopPictureTest, DesktopWindowsWithoutTheWindowsAboveThem) {
    windows_->create(0, 0, 640, 400, kGreen, {.desktopType = true});
    windows_->create(100, 100, 200, 100, kRed);
    windows_->create(0, 0, 640, 400, kBlue, {.pid = static_cast<int>(getpid()), .desktopType = true});  // ours
    const auto image = picture();
    ASSERT_TRUE(image);
    // Screen point (200, 150), the middle of the red window. Green means that neither the ordinary
    // window nor this process's own desktop window got into the picture.
    EXPECT_EQ(rgb(*image, 100, 75), kGreen);
    EXPECT_EQ(rgb(*image, 10, 10), kGreen);
}

// Without a background property the root's own background shows, also where windows cover it: a
// plain colour (as xsetroot -solid sets it) or a tile set as the root's background pixmap alone.
TEST_F(DesktopPictureTest, RootBackgroundWithoutTheProperty) {
    xcb_connection_t* c = windows_->connection();
    const xcb_window_t root = windows_->root();
    windows_->create(0, 0, 400, 300, kRed);
    struct Case {
        const char* name;
        bool tile;
    };
    for (const Case& test : {Case{"colour", false}, Case{"tile", true}}) {
        SCOPED_TRACE(test.name);
        if (test.tile) {
            // Eight pixels wide: blue on the left half, green on the right.
            const xcb_pixmap_t tile = xcb_generate_id(c);
            xcb_create_pixmap(c, 24, tile, root, 8, 8);
            const xcb_gcontext_t gc = xcb_generate_id(c);
            xcb_create_gc(c, gc, tile, XCB_GC_FOREGROUND, &kBlue);
            const xcb_rectangle_t left{0, 0, 4, 8}, right{4, 0, 4, 8};
            xcb_poly_fill_rectangle(c, tile, gc, 1, &left);
            xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &kGreen);
            xcb_poly_fill_rectangle(c, tile, gc, 1, &right);
            xcb_free_gc(c, gc);
            xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXMAP, &tile);
            // The server keeps the tile for as long as the root uses it, so the id can be given up
            // at once.
            xcb_free_pixmap(c, tile);
        } else {
            xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXEL, &kBlue);
        }
        // A new background attribute repaints nothing by itself. Clearing with width and height 0
        // reaches to the far edges, so the whole root is redrawn.
        xcb_clear_area(c, 0, root, 0, 0, 0, 0);
        windows_->sync();
        const auto image = picture(640, 400);
        ASSERT_TRUE(image);
        // The tile repeats every 8 pixels from the root's origin: 98 and 602 both leave 2, in the
        // blue half, while 100 below leaves 4, the first green column.
        for (auto [x, y] : {std::pair{98, 100}, std::pair{602, 350}})  // under the red window, and bare
            EXPECT_EQ(rgb(*image, x, y), kBlue) << x << "," << y;
        EXPECT_EQ(rgb(*image, 100, 100), test.tile ? kGreen : kBlue);
    }
}

}  // namespace
}  // namespace snoozle::platform
