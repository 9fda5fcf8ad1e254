/*
 * Checks the desktop capture: its size limits, the choice of windows to leave out, and the life of
 * a stream from start through failure to stop. The early tests call static functions or feed the
 * mailbox directly and need no display. The fixture tests run against a private Xvfb server with
 * windows of known colours, start a stream with a filter and poll the newest frame until expected
 * pixels appear. Streams deliver in the background, so those tests wait through eventually, which
 * also runs the Qt events that carry failure reports.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/x11/DisplayOutputs.h"
#include "platform/x11/OwnWindows.h"
#include "render/DesktopCapture.h"
#include "tests/platform/XTestWindows.h"
#include "tests/platform/XvfbServer.h"

namespace snoozle {
namespace {

using Code = DesktopCapture::CaptureError::Code;
using Size = DesktopCapture::Size;

// Colours without alpha, as the windows are given them; captured pixels carry a full alpha, which
// kOpaque adds for comparison.
constexpr std::uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff, kMagenta = 0xff00ff;
constexpr std::uint32_t kOpaque = 0xff000000;

// Waits, with a generous bound, until `condition` holds; delivers queued main-thread calls meanwhile.
template <typename Condition>
bool eventually(Condition condition) {
    // A steady clock keeps the limit right if the system time is changed. The condition is tested
    // first, so one that already holds returns without waiting or handling events.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool containsColour(const Frame& frame, std::uint32_t rgb) {
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if ((frame.pixel(x, y) & 0xffffff) == rgb) return true;
    return false;
}

// Returns the code of the capture error the action throws. Exceptions of other types pass through
// and fail the test.
Code codeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DesktopCapture::CaptureError& error) {
        return error.code();
    }
    // The value returned below is a valid code, so this failure is what stops a missing error from
    // passing as displayUnavailable.
    ADD_FAILURE() << "no capture error";
    return Code::displayUnavailable;
}

TEST(DesktopCaptureErrors, DescribeThemselves) {
    EXPECT_STREQ(DesktopCapture::CaptureError(Code::displayUnavailable).what(),
                 "The built-in display is unavailable. Open the laptop and try again.");
    EXPECT_STREQ(DesktopCapture::CaptureError(Code::cannotExcludeOverlay).what(),
                 "Could not exclude Snoozle from screen capture. Try again.");
    EXPECT_EQ(DesktopCapture::CaptureError(Code::displayUnavailable),
              DesktopCapture::CaptureError(Code::displayUnavailable));
    EXPECT_FALSE(DesktopCapture::CaptureError(Code::displayUnavailable) ==
                 DesktopCapture::CaptureError(Code::cannotExcludeOverlay));
}

TEST(DesktopCaptureSizes, CaptureIsAtMost2560WideWithTheScreensAspect) {
    struct Case {
        Size screen, expected;
    };
    // Heights are cut, not rounded: 1964 * 2560 / 3024 is 1662.6 and gives 1662. Smaller screens
    // are not enlarged, and a side that would come out as 0 is raised to 1, as for 2561x1.
    const Case cases[] = {
        {{2880, 1800}, {2560, 1600}},
        {{3024, 1964}, {2560, 1662}},
        {{5120, 2880}, {2560, 1440}},
        {{2560, 1600}, {2560, 1600}},
        {{1280, 800}, {1280, 800}},
        {{2561, 1}, {2560, 1}},
        {{0, 0}, {1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopCapture::cappedSize(c.screen.width, c.screen.height), c.expected)
            << c.screen.width << "x" << c.screen.height;
}

TEST(DesktopCaptureSizes, WallpaperIsAtMost1600Wide) {
    struct Case {
        Size display, expected;
    };
    // The same rule with a lower cap: 1117 * 1600 / 1728 is 1034.3 and gives 1034. A zero width
    // becomes 1 and leaves the height of 100 alone.
    const Case cases[] = {
        {{1728, 1117}, {1600, 1034}},
        {{1512, 982}, {1512, 982}},
        {{3200, 1}, {1600, 1}},
        {{0, 100}, {1, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopCapture::wallpaperSize(c.display.width, c.display.height), c.expected)
            << c.display.width << "x" << c.display.height;
}

TEST(DesktopCaptureFilter, NeedsAnX11SessionTheDisplayAndComposite) {
    const platform::DisplayOutput panel{71, "eDP-1", {0, 0, 2880, 1800}, false};
    const platform::CaptureEnvironment usable{true, true, {panel}, true};

    // This environment has no displays either, so the expected code shows that the session is
    // checked before the display is looked up.
    auto wayland = usable;
    wayland.x11Session = false;
    wayland.displays.clear();
    EXPECT_EQ(codeOf([&] { DesktopCapture::filter(71, 9, wayland); }), Code::cannotExcludeOverlay);

    auto noComposite = usable;
    noComposite.composite = false;
    EXPECT_EQ(codeOf([&] { DesktopCapture::filter(71, 9, noComposite); }), Code::cannotExcludeOverlay);

    EXPECT_EQ(codeOf([&] { DesktopCapture::filter(72, 9, usable); }), Code::displayUnavailable);
    auto noOutputs = usable;
    noOutputs.displays.clear();
    EXPECT_EQ(codeOf([&] { DesktopCapture::filter(71, 9, noOutputs); }), Code::displayUnavailable);

    const auto filter = DesktopCapture::filter(71, 9, usable);
    EXPECT_EQ(filter.displayID, 71u);
    EXPECT_EQ(filter.processID, getpid());
    EXPECT_EQ(filter.keptWindows, std::vector<std::uint32_t>{9});

    auto noMainWindow = usable;
    noMainWindow.windowExists = false;
    EXPECT_TRUE(DesktopCapture::filter(71, 9, noMainWindow).keptWindows.empty())
        << "an unknown main window leaves every window of ours out";
}

TEST(DesktopCaptureFilter, WithoutAnXDisplayOurWindowsCannotBeExcluded) {
    const char* display = std::getenv("DISPLAY");
    // Copied because unsetenv may invalidate the pointer. The environment belongs to the whole
    // process, so the old value is put back for later tests.
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    EXPECT_EQ(codeOf([] { DesktopCapture::filter(1, 0); }), Code::cannotExcludeOverlay);
    if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}

TEST(DesktopCaptureOutput, AFrameAfterCloseDoesNotRefillTheSlot) {
    auto frames = std::make_shared<FrameMailbox>();
    DesktopCapture::Output output(frames);
    output.deliver(Frame::allocate(2, 2, nullptr));
    EXPECT_TRUE(frames->newest());
    // The order matters: closing first turns away late frames, and only then can clearing leave
    // the slot empty for good.
    output.close();
    frames->clear();
    output.deliver(Frame::allocate(2, 2, nullptr));  // composed just before the stream stopped
    EXPECT_FALSE(frames->newest());
}

// A private 1280x800 display with two windows of other programs, the main window and an overlay
// of ours on top of everything.
class DesktopCaptureTest : public ::testing::Test {
protected:
    // Red fills the left half and blue the right; the green main window covers 100 to 299 on both
    // axes. A pixel at 150,150 therefore shows green when the main window is kept and red when it
    // is left out.
    void SetUp() override {
        if (!server_.running()) GTEST_SKIP() << "Xvfb unavailable";
        windows_.emplace();
        // It only has to differ from our own process ID, so that the red window counts as another
        // program's.
        const int other = static_cast<int>(getpid()) + 1;
        red_ = windows_->create(0, 0, 640, 800, kRed, {.pid = other});
        windows_->create(640, 0, 640, 800, kBlue);
        main_ = windows_->create(100, 100, 200, 200, kGreen, {.pid = static_cast<int>(getpid())});
        overlay_ = windows_->create(0, 0, 1280, 800, kMagenta, {.overrideRedirect = true});
        // The overlay is created without a process ID, so this registration is what marks it as
        // ours.
        platform::registerOwnWindow(overlay_);
        platform::XConnection x;
        displayID_ = platform::builtInDisplay(x).id;
    }
    // Also runs after a skipped SetUp, with overlay_ still 0. The registration is not tied to the
    // fixture and would otherwise outlast it.
    void TearDown() override { platform::unregisterOwnWindow(overlay_); }

    // Returns false while there is no frame or one of another size, so it can be polled from the
    // moment a stream starts.
    bool frameShows(const DesktopCapture& capture, int width, int height,
                    const std::vector<std::pair<std::pair<int, int>, std::uint32_t>>& pixels) {
        const auto frame = capture.frames()->newest();
        if (!frame || frame->width() != width || frame->height() != height) return false;
        for (const auto& [at, rgb] : pixels)
            if (frame->pixel(at.first, at.second) != (kOpaque | rgb)) return false;
        return true;
    }

    // Declared before windows_, so it is destroyed after it and the server outlives the windows.
    test::XvfbServer server_{1280, 800};
    std::optional<test::XTestWindows> windows_;
    xcb_window_t red_ = 0, main_ = 0, overlay_ = 0;
    std::uint32_t displayID_ = 0;
};

TEST_F(DesktopCaptureTest, StreamsTheDesktopWithoutOurOverlay) {
    DesktopCapture capture;
    capture.start(DesktopCapture::filter(displayID_, main_), 1280, 800);
    EXPECT_TRUE(capture.isRunning());
    ASSERT_TRUE(eventually([&] {
        return frameShows(capture, 1280, 800, {{{10, 10}, kRed}, {{1000, 500}, kBlue}, {{150, 150}, kGreen}});
    }));
    // Looks at the whole frame, since a few sampled points could miss a remnant of the overlay.
    EXPECT_FALSE(containsColour(*capture.frames()->newest(), kMagenta));

    // A change of a shown window reaches the mailbox.
    windows_->recolour(red_, kGreen);
    ASSERT_TRUE(eventually([&] { return frameShows(capture, 1280, 800, {{{10, 10}, kGreen}}); }));

    capture.stop();
    EXPECT_FALSE(capture.isRunning());
    EXPECT_FALSE(capture.frames()->newest());
    capture.stop();  // without a stream it only empties the mailbox
    EXPECT_FALSE(capture.frames()->newest());
}

TEST_F(DesktopCaptureTest, WithoutTheMainWindowEveryWindowOfOursIsLeftOut) {
    DesktopCapture capture;
    // Window 0 stands for no main window, so the filter keeps none of ours and the red window
    // behind it shows at 150,150.
    capture.start(DesktopCapture::filter(displayID_, 0), 1280, 800);
    ASSERT_TRUE(eventually([&] { return frameShows(capture, 1280, 800, {{{150, 150}, kRed}}); }));
    EXPECT_FALSE(containsColour(*capture.frames()->newest(), kMagenta));
}

TEST_F(DesktopCaptureTest, ScalesToTheRequestedSizeCappedAt2560) {
    DesktopCapture capture;
    const auto filter = DesktopCapture::filter(displayID_, main_);
    // Half size halves the coordinates: the main window now spans 50 to 149, and 600,300 comes
    // from 1200,600 in the blue half.
    capture.start(filter, 640, 400);
    EXPECT_TRUE(eventually([&] {
        return frameShows(capture, 640, 400, {{{5, 5}, kRed}, {{600, 300}, kBlue}, {{75, 75}, kGreen}});
    }));
    // The request is cut to 2560x1600, twice the display, so 2000,1000 shows what is at 1000,500.
    // The first stream is still running and is replaced.
    capture.start(filter, 5120, 3200);
    EXPECT_TRUE(eventually([&] { return frameShows(capture, 2560, 1600, {{{20, 20}, kRed}, {{2000, 1000}, kBlue}}); }));
}

TEST_F(DesktopCaptureTest, ASecondStartStopsTheFirstStream) {
    DesktopCapture capture;
    const auto filter = DesktopCapture::filter(displayID_, main_);
    capture.start(filter, 640, 400);
    ASSERT_TRUE(eventually([&] { return frameShows(capture, 640, 400, {{{5, 5}, kRed}}); }));
    capture.start(filter, 320, 200);
    // From here on only the second stream may fill the slot.
    bool onlySecond = true;
    ASSERT_TRUE(eventually([&] {
        const auto frame = capture.frames()->newest();
        if (frame && frame->width() != 320) onlySecond = false;
        // Switches the colour on each poll so that there is always a new change to capture. A
        // first stream still alive would then put 640-wide frames in the slot, and onlySecond
        // would catch them.
        windows_->recolour(red_, frame && frame->pixel(5, 5) == (kOpaque | kRed) ? kGreen : kRed);
        return frame && frame->width() == 320 && frameShows(capture, 320, 200, {{{5, 5}, kGreen}});
    }));
    EXPECT_TRUE(onlySecond);
}

TEST_F(DesktopCaptureTest, AMissingDisplayFailsToStart) {
    DesktopCapture capture;
    EXPECT_EQ(codeOf([&] { DesktopCapture::filter(0x7ffffff0, main_); }), Code::displayUnavailable);
    auto filter = DesktopCapture::filter(displayID_, main_);
    // The filter was valid when made, so start has to look the display up again; its failure must
    // leave no stream and no frame.
    filter.displayID = 0x7ffffff0;  // gone between the filter and the start
    EXPECT_EQ(codeOf([&] { capture.start(filter, 1280, 800); }), Code::displayUnavailable);
    EXPECT_FALSE(capture.isRunning());
    EXPECT_FALSE(capture.frames()->newest());
}

TEST_F(DesktopCaptureTest, AStreamThatDiesReportsOnTheMainThread) {
    DesktopCapture capture;
    capture.start(DesktopCapture::filter(displayID_, main_), 1280, 800);
    ASSERT_TRUE(eventually([&] { return capture.frames()->newest().has_value(); }));
    std::string message;
    std::thread::id thread;
    // Runs inside processEvents in the wait below, on this thread, which is why message needs no
    // lock.
    capture.onFailure = [&](const std::exception& error) {
        message = error.what();
        thread = std::this_thread::get_id();
    };
    // The windows go before their server, in the same order as when the fixture is destroyed.
    windows_.reset();
    server_.stop();
    ASSERT_TRUE(eventually([&] { return !message.empty(); }));
    EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_TRUE(capture.isRunning()) << "stopping is the owner's job";
    capture.stop();
    EXPECT_FALSE(capture.frames()->newest());
}

TEST_F(DesktopCaptureTest, WallpaperIsTheDesktopPictureAlone) {
    windows_->setBackgroundPixmap(0x336699);
    const auto image = DesktopCapture::wallpaper(displayID_);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 1280);
    EXPECT_EQ(image->height(), 800);
    // The overlay covers this point and the blue window lies under it, so the background colour
    // proves that the picture is not taken from the composed screen. At 1280 wide it is below the
    // 1600 cap and keeps its size.
    EXPECT_EQ(image->pixel(640, 400), 0xff336699u);
    EXPECT_FALSE(DesktopCapture::wallpaper(0x7ffffff0));
}

}  // namespace
}  // namespace snoozle
