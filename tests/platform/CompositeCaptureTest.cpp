/*
 * Runs CompositeCapture against an Xvfb server and compares single pixels of the composed picture
 * with the plain colours of the test windows. The windows are drawn over one X connection and
 * captured over another, so a change must be synced on both sides before the capture can be asked
 * about it. A composed image holds its buffer until it is released, and several tests assign an
 * empty image to free the buffer for the next composition. Without Xvfb the tests are skipped.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/x11/CompositeCapture.h"
#include "platform/x11/OwnWindows.h"
#include "tests/platform/XTestWindows.h"
#include "tests/platform/XvfbServer.h"

namespace snoozle::platform {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 400;
// These are 0xRRGGBB without alpha, so comparisons with a composed pixel add 0xff000000 for full
// opacity.
constexpr std::uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff, kWhite = 0xffffff;
constexpr std::uint32_t kMagenta = 0xff00ff;

// The bytes lie in memory as blue, green, red, alpha and are joined to 0xAARRGGBB: opaque red is
// 00 00 ff ff and gives 0xffff0000. The stride counts bytes, not pixels. Nothing is checked, so
// the image must not be empty and the point must lie inside it.
std::uint32_t pixel(const CapturedImage& image, int x, int y) {
    const std::uint8_t* p = image.pixels.get() + static_cast<std::size_t>(y) * image.stride + x * 4;
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// Ignores alpha and looks at every pixel, which lets a test prove that a colour appears nowhere.
bool containsColour(const CapturedImage& image, std::uint32_t rgb) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if ((pixel(image, x, y) & 0xffffff) == rgb) return true;
    return false;
}

// The server is declared first, so it starts before the two connections and stops after them. The
// connections are optional because they can be opened only once SetUp knows that the server runs.
class CompositeCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the empty optionals are never
        // dereferenced.
        if (!server_.running()) GTEST_SKIP() << "Xvfb unavailable";
        windows_.emplace();
        x_.emplace();
    }

    CompositeCapture::Options options(int width = kWidth, int height = kHeight, std::vector<std::uint32_t> kept = {}) {
        return {builtInDisplay(*x_).id,
                {static_cast<int>(getpid()), std::move(kept)},
                width,
                height,
                CompositeCapture::Content::windows};
    }

    // Whether the capture has seen a change once everything sent so far has reached it.
    bool changedAfterSync(CompositeCapture& capture) {
        // The order matters. The first sync makes the server finish the drawing, which queues the
        // events for the other connection; the second is a round trip there, after which those
        // events have arrived; only then can processEvents see them all.
        windows_->sync();
        x_->sync();
        capture.processEvents();
        return capture.hasChanges();
    }

    test::XvfbServer server_{kWidth, kHeight};
    std::optional<test::XTestWindows> windows_;
    std::optional<XConnection> x_;
};

TEST_F(CompositeCaptureTest, ComposesWindowsInStackingOrderOverBlack) {
    windows_->create(0, 0, 320, 200, kRed);
    // Covers x 160 to 480 and y 100 to 300, so the point (200, 150) lies in both this window and
    // the red one and shows which is on top.
    const auto green = windows_->create(160, 100, 320, 200, kGreen);
    windows_->create(500, 300, 100, 80, kBlue);
    CompositeCapture capture(*x_, options());
    CapturedImage image = capture.compose();
    ASSERT_TRUE(image);
    EXPECT_EQ(image.width, kWidth);
    EXPECT_EQ(image.height, kHeight);
    EXPECT_EQ(pixel(image, 10, 10), 0xff000000 | kRed);
    EXPECT_EQ(pixel(image, 200, 150), 0xff000000 | kGreen);  // green lies above red
    EXPECT_EQ(pixel(image, 550, 350), 0xff000000 | kBlue);
    EXPECT_EQ(pixel(image, 630, 10), 0xff000000u);  // no window, no background pixmap
    image = {};                                     // the next composition paints into the same buffer again

    // The list runs from bottom to top, so the window created first is at the front until it is
    // raised.
    auto red = capture.composedWindows().front();
    windows_->raise(red);
    EXPECT_TRUE(changedAfterSync(capture));
    const CapturedImage raised = capture.compose();
    EXPECT_EQ(pixel(raised, 200, 150), 0xff000000 | kRed);
    EXPECT_EQ(capture.composedWindows().back(), red);
    EXPECT_EQ(capture.composedWindows().front(), green);
}

// Windows count as our own by their process id or by registration. The magenta one is created last
// and covers the whole screen, so if it were not left out nothing else would be visible. The
// registered window carries no process id, and white must show in its place.
TEST_F(CompositeCaptureTest, LeavesOutThisProcessesWindowsExceptTheKeptOne) {
    windows_->create(0, 0, kWidth, kHeight, kWhite, {.pid = static_cast<int>(getpid()) + 1});  // another program
    const auto kept = windows_->create(0, 0, 100, 100, kGreen, {.pid = static_cast<int>(getpid())});
    const auto registered = windows_->create(200, 0, 100, 100, kBlue);
    registerOwnWindow(registered);
    windows_->create(0, 0, kWidth, kHeight, kMagenta, {.overrideRedirect = true, .pid = static_cast<int>(getpid())});

    CompositeCapture capture(*x_, options(kWidth, kHeight, {kept}));
    const CapturedImage image = capture.compose();
    ASSERT_TRUE(image);
    EXPECT_FALSE(containsColour(image, kMagenta));
    EXPECT_EQ(pixel(image, 50, 50), 0xff000000 | kGreen);
    EXPECT_EQ(pixel(image, 250, 50), 0xff000000 | kWhite);
    EXPECT_EQ(pixel(image, 400, 300), 0xff000000 | kWhite);
    unregisterOwnWindow(registered);
}

// The process id belongs to the client, while the window to leave out or keep is the frame around
// it. A point 2 pixels in from the corner hits the frame and one in the middle hits the client, so
// both must vanish or stay together.
TEST_F(CompositeCaptureTest, LooksThroughWindowManagerFramesToTheirClients) {
    const int self = static_cast<int>(getpid());
    windows_->create(0, 0, kWidth, kHeight, kWhite);
    windows_->framed(0, 0, 200, 200, kRed, kRed, self);                         // a window of ours
    const auto main = windows_->framed(300, 0, 200, 200, kBlue, kGreen, self);  // our main window
    windows_->framed(0, 250, 200, 100, kBlue, kBlue, self + 1);                 // another program's
    CompositeCapture capture(*x_, options(kWidth, kHeight, {main.second}));
    const CapturedImage image = capture.compose();
    ASSERT_TRUE(image);
    EXPECT_EQ(pixel(image, 2, 2), 0xff000000 | kWhite);
    EXPECT_EQ(pixel(image, 100, 100), 0xff000000 | kWhite);
    EXPECT_EQ(pixel(image, 302, 2), 0xff000000 | kBlue) << "the kept window's frame stays";
    EXPECT_EQ(pixel(image, 400, 100), 0xff000000 | kGreen);
    EXPECT_EQ(pixel(image, 100, 300), 0xff000000 | kBlue);
}

// Premultiplied colours are added to what is left of the background. Alpha 0x80 leaves 127/255 of
// the white, so red is 128 + 127 = 255 while green and blue are 0 + 127 = 0x7f; the tolerance of 2
// allows for rounding.
TEST_F(CompositeCaptureTest, BlendsAlphaWindowsOverWhatLiesBelow) {
    windows_->create(0, 0, 400, 400, kWhite);
    windows_->create(100, 100, 200, 200, 0x80800000, {.argb = true});  // half-transparent red, premultiplied
    CompositeCapture capture(*x_, options());
    const CapturedImage image = capture.compose();
    ASSERT_TRUE(image);
    const std::uint32_t blended = pixel(image, 150, 150);
    EXPECT_EQ(blended >> 24, 0xffu);
    EXPECT_EQ((blended >> 16) & 0xff, 0xffu);
    EXPECT_NEAR(int((blended >> 8) & 0xff), 0x7f, 2);
    EXPECT_NEAR(int(blended & 0xff), 0x7f, 2);
    EXPECT_EQ(pixel(image, 50, 50), 0xff000000 | kWhite);
}

// Every way to the output: straight into shared memory, scaled, and read back through MIT-SHM.
TEST_F(CompositeCaptureTest, ScalesTheDisplayToTheOutputSize) {
    const auto left = windows_->create(0, 0, 320, 400, kRed);
    windows_->create(320, 0, 320, 400, kBlue);
    for (const bool readBack : {false, true}) {
        for (const int divisor : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "read back " << readBack << ", 1/" << divisor);
            // The round before left this window green.
            windows_->recolour(left, kRed);
            auto o = options(kWidth / divisor, kHeight / divisor);
            o.readBack = readBack;
            CompositeCapture capture(*x_, o);
            CapturedImage image = capture.compose();
            ASSERT_TRUE(image);
            EXPECT_EQ(image.width, kWidth / divisor);
            EXPECT_EQ(image.height, kHeight / divisor);
            EXPECT_EQ(image.stride, std::size_t(kWidth / divisor * 4));
            EXPECT_EQ(pixel(image, 10, 100 / divisor), 0xff000000 | kRed);
            // The colours meet at x = 320. The points at 300 and 340 keep 20 pixels away, or 10 at
            // half size, so blending at the edge while scaling cannot reach them.
            EXPECT_EQ(pixel(image, 300 / divisor, 100 / divisor), 0xff000000 | kRed);
            EXPECT_EQ(pixel(image, 340 / divisor, 100 / divisor), 0xff000000 | kBlue);
            EXPECT_EQ(pixel(image, image.width - 1, image.height - 1), 0xff000000 | kBlue);
            image = {};

            windows_->recolour(left, kGreen);
            ASSERT_TRUE(changedAfterSync(capture));
            image = capture.compose();
            EXPECT_EQ(pixel(image, 10, 100 / divisor), 0xff000000 | kGreen);
            EXPECT_EQ(pixel(image, 340 / divisor, 100 / divisor), 0xff000000 | kBlue);
        }
    }
}

TEST_F(CompositeCaptureTest, ReportsChangesOfShownWindowsOnly) {
    const auto shown = windows_->create(0, 0, 200, 200, kRed);
    const auto own = windows_->create(300, 0, 200, 200, kMagenta, {.pid = static_cast<int>(getpid())});
    CompositeCapture capture(*x_, options());
    // A new capture counts as changed until its first composition.
    EXPECT_TRUE(capture.hasChanges());
    capture.compose();
    EXPECT_FALSE(changedAfterSync(capture));

    // A redraw of a window that is left out must not cause a new composition.
    windows_->recolour(own, kBlue);
    EXPECT_FALSE(changedAfterSync(capture));

    windows_->recolour(shown, kGreen);
    EXPECT_TRUE(changedAfterSync(capture));
    EXPECT_EQ(pixel(capture.compose(), 100, 100), 0xff000000 | kGreen);
    EXPECT_FALSE(changedAfterSync(capture));

    // The window now covers 50 to 250 in both directions: (20, 20) is uncovered and must turn
    // black again, while (240, 240) is covered for the first time.
    windows_->move(shown, 50, 50);
    EXPECT_TRUE(changedAfterSync(capture));
    const CapturedImage moved = capture.compose();
    EXPECT_EQ(pixel(moved, 20, 20), 0xff000000u);
    EXPECT_EQ(pixel(moved, 240, 240), 0xff000000 | kGreen);

    windows_->destroy(shown);
    EXPECT_TRUE(changedAfterSync(capture));
    EXPECT_EQ(pixel(capture.compose(), 100, 100), 0xff000000u);
}

TEST_F(CompositeCaptureTest, ShowsTheBackgroundPixmapWhereNoWindowLies) {
    windows_->setBackgroundPixmap(kBlue);
    windows_->create(0, 0, 100, 100, kRed);
    CompositeCapture capture(*x_, options());
    const CapturedImage image = capture.compose();
    EXPECT_EQ(pixel(image, 50, 50), 0xff000000 | kRed);
    EXPECT_EQ(pixel(image, 300, 300), 0xff000000 | kBlue);

    windows_->setBackgroundPixmap(kGreen);
    EXPECT_TRUE(changedAfterSync(capture));
    EXPECT_EQ(pixel(capture.compose(), 300, 300), 0xff000000 | kGreen);
}

// Without the property the root's own background shows where no window lies, and reading it is no
// change of the picture.
TEST_F(CompositeCaptureTest, ShowsTheRootsOwnBackgroundWithoutTheProperty) {
    xcb_change_window_attributes(windows_->connection(), windows_->root(), XCB_CW_BACK_PIXEL, &kGreen);
    // Changing the background attribute does not repaint the root, so it is cleared here; width
    // and height 0 mean everything up to the window's edge.
    xcb_clear_area(windows_->connection(), 0, windows_->root(), 0, 0, 0, 0);
    windows_->create(0, 0, 100, 100, kRed);
    CompositeCapture capture(*x_, options());
    const CapturedImage image = capture.compose();
    EXPECT_EQ(pixel(image, 50, 50), 0xff000000 | kRed);
    EXPECT_EQ(pixel(image, 300, 300), 0xff000000 | kGreen);
    EXPECT_FALSE(changedAfterSync(capture));
    EXPECT_EQ(capture.composedWindows().size(), 1u);
}

// Four images can be held at once. With all of them in use a fifth composition returns an empty
// image and leaves the held ones untouched, and releasing one makes composing possible again.
TEST_F(CompositeCaptureTest, ImagesKeepTheirPixelsWhileHeld) {
    const auto window = windows_->create(0, 0, kWidth, kHeight, kRed);
    CompositeCapture capture(*x_, options());
    std::vector<CapturedImage> held;
    for (int i = 0; i < 4; ++i) {
        windows_->recolour(window, i % 2 ? kGreen : kRed);
        held.push_back(capture.compose());
        ASSERT_TRUE(held.back());
    }
    EXPECT_FALSE(capture.compose()) << "every buffer is still shown";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pixel(held[i], 5, 5), 0xff000000 | (i % 2 ? kGreen : kRed));
    held.erase(held.begin());
    EXPECT_TRUE(capture.compose());
}

// At the display's size and scaled to half of it (where a buffer takes again only the scaled parts
// that changed), and through a read-back server pixmap.
TEST_F(CompositeCaptureTest, AReusedBufferCatchesUpWithEveryChangeSinceItWasPainted) {
    const auto left = windows_->create(0, 0, 320, 400, kRed);
    const auto right = windows_->create(320, 0, 320, 400, kRed);
    struct Case {
        int divisor;
        bool readBack;
    };
    for (const Case& c : {Case{1, false}, Case{2, false}, Case{2, true}}) {
        SCOPED_TRACE(testing::Message() << "1/" << c.divisor << (c.readBack ? ", read back" : ""));
        windows_->recolour(left, kRed);
        windows_->recolour(right, kRed);
        auto o = options(kWidth / c.divisor, kHeight / c.divisor);
        o.readBack = c.readBack;
        CompositeCapture capture(*x_, o);
        CapturedImage first = capture.compose();
        // Kept only to compare addresses later; the pixels must not be read through it once first
        // is released.
        const auto* firstPixels = first.pixels.get();
        const int d = c.divisor;

        windows_->recolour(left, kGreen);  // painted into a second buffer while the first is held
        ASSERT_TRUE(changedAfterSync(capture));
        const CapturedImage second = capture.compose();
        EXPECT_EQ(pixel(second, 10 / d, 10 / d), 0xff000000 | kGreen);

        // This buffer was last painted when both halves were red. It has missed the green on the
        // left, which went into the second buffer, and now the blue on the right as well, so
        // applying just the latest change would leave its left half red.
        first = {};
        windows_->recolour(right, kBlue);
        ASSERT_TRUE(changedAfterSync(capture));
        const CapturedImage third = capture.compose();
        EXPECT_EQ(third.pixels.get(), firstPixels) << "the first buffer is free again";
        for (int y : {10, 200, 390}) {
            EXPECT_EQ(pixel(third, 10 / d, y / d), 0xff000000 | kGreen) << y;
            EXPECT_EQ(pixel(third, 300 / d, y / d), 0xff000000 | kGreen) << y;
            EXPECT_EQ(pixel(third, 340 / d, y / d), 0xff000000 | kBlue) << y;
            EXPECT_EQ(pixel(third, 630 / d, y / d), 0xff000000 | kBlue) << y;
        }
        EXPECT_EQ(pixel(second, 400 / d, 10 / d), 0xff000000 | kRed) << "a held image never changes";
    }
}

TEST_F(CompositeCaptureTest, ImagesOutliveTheCapture) {
    windows_->create(0, 0, kWidth, kHeight, kGreen);
    CapturedImage image;
    {
        CompositeCapture capture(*x_, options());
        image = capture.compose();
    }
    // Lets the server handle what the destroyed capture sent on this connection before the pixels
    // are read.
    x_->sync();
    EXPECT_EQ(pixel(image, 5, 5), 0xff000000 | kGreen);
}

// A laptop panel right of (and lower than) a larger external monitor: the capture of the panel holds
// what lies on the panel alone, the background taken from the same place, at its size and scaled.
TEST(CompositeCaptureCropTest, PanelBesideAnExternalMonitor) {
    test::XvfbServer server(3200, 1200);
    if (!server.running()) GTEST_SKIP() << "Xvfb unavailable";
    test::XTestWindows windows;
    XConnection x;
    // The two outputs are made up for this test and are handed to the capture through
    // options.layout. The panel must be chosen although it comes second in the list.
    const DisplayOutput external{70, "HDMI-1", {0, 0, 1920, 1200}, true};
    const DisplayOutput panel{71, "eDP-1", {1920, 300, 1280, 800}, false};
    EXPECT_EQ(chooseBuiltInDisplay({external, panel}, wholeScreen(x)).id, panel.id);

    // The background: blue on the external monitor, green on the panel.
    const xcb_pixmap_t background = windows.setBackgroundPixmap(kBlue);
    const xcb_gcontext_t gc = xcb_generate_id(windows.connection());
    xcb_create_gc(windows.connection(), gc, background, XCB_GC_FOREGROUND, &kGreen);
    const xcb_rectangle_t panelArea{1920, 300, 1280, 800};
    xcb_poly_fill_rectangle(windows.connection(), background, gc, 1, &panelArea);
    xcb_free_gc(windows.connection(), gc);
    // The capture reads the pixmap over another connection, so the drawing has to be finished
    // first.
    windows.sync();
    // It spans x 1800 to 2020 and the panel starts at (1920, 300), so on the panel it covers x 0
    // to 100 and y 50 to 150. The points (40, 100) and (120, 100) lie on either side of its right
    // edge.
    windows.create(1800, 350, 220, 100, kRed);      // across the monitors' edge
    // On the panel this is x 100 to 200 and y 350 to 400, which holds the point (140, 370).
    windows.create(2020, 350 + 300, 100, 50, kWhite);  // on the panel
    windows.create(100, 100, 400, 300, kMagenta);   // on the external monitor only

    for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{640, 400}}) {
        SCOPED_TRACE(width);
        CompositeCapture::Options options{panel.id, {static_cast<int>(getpid()), {}}, width, height,
                                          CompositeCapture::Content::windows};
        options.layout = {external, panel};
        CompositeCapture capture(x, options);
        EXPECT_EQ(capture.display().rect, panel.rect);
        const CapturedImage image = capture.compose();
        ASSERT_TRUE(image);
        ASSERT_EQ(image.width, width);
        const int d = 1280 / width;  // the scale divisor
        EXPECT_EQ(pixel(image, 40 / d, 100 / d), 0xff000000 | kRed);    // the red window's part on the panel
        EXPECT_EQ(pixel(image, 120 / d, 100 / d), 0xff000000 | kGreen);  // right of it: the panel's background
        EXPECT_EQ(pixel(image, 140 / d, 370 / d), 0xff000000 | kWhite);
        EXPECT_EQ(pixel(image, 1200 / d, 700 / d), 0xff000000 | kGreen);
        // Magenta and blue exist only on the external monitor, so a single pixel of either would
        // mean a wrong crop of the windows or of the background.
        EXPECT_FALSE(containsColour(image, kMagenta));
        EXPECT_FALSE(containsColour(image, kBlue));
    }
}

TEST_F(CompositeCaptureTest, UnknownDisplayIsLost) {
    auto o = options();
    // An id that matches no output must end in an exception and not in a capture of some other
    // display.
    o.displayID = 0x7ffffff0;
    EXPECT_THROW(CompositeCapture(*x_, o), DisplayLost);
}

}  // namespace
}  // namespace snoozle::platform
