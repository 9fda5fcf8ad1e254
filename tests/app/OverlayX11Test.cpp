// The overlay session on a private X server with the real capture, window and renderer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/AppController.h"
#include "app/X11OverlayServices.h"
#include "gpu/Gpu.h"
#include "platform/x11/OwnWindows.h"
#include "render/FoldRenderer.h"
#include "tests/app/AppControllerFakes.h"
#include "tests/platform/XTestWindows.h"
#include "tests/platform/XvfbServer.h"
#include "tests/support/XTestTools.h"
#include "tests/app/OverlayX11Support.h"

namespace snoozle::test {
namespace {

// Two windows, red on the left and blue on the right, give the grabbed pixels known colours. The
// lid is closed until the overlay has settled, one window is recoloured to show that the overlay
// follows the desktop, and then the lid is reopened. Each wait polls a condition, so no step rests
// on a fixed delay.
TEST(OverlayX11Test, ALidCloseShowsTheEffectOverTheDesktopAndReopeningRemovesIt) {
    XvfbServer server(1280, 800);
    if (!server.running()) GTEST_SKIP() << "Xvfb unavailable";
    if (!gpu::Device::systemDefault()) GTEST_SKIP() << "no Vulkan device";
    XTestWindows windows;
    // A pid other than this process's makes the two windows stand for another program's.
    const int other = static_cast<int>(getpid()) + 1;
    const xcb_window_t leftWindow = windows.create(0, 0, 640, 800, kRed, {.pid = other});
    windows.create(640, 0, 640, 800, kBlue, {.pid = other});

    ControllerHarness h;
    AppController& c = startOverlayController(h);
    ASSERT_TRUE(c.enabled()) << c.lastError().value_or("");
    ASSERT_TRUE(c.hasPreparedEngine());

    // Each sample moves the lid clock on by 1/30 s, so successive angles read as motion over time.
    const auto feed = [&](double angle) {
        c.sensorChanged(angle);
        h.clock += 1.0 / 30;
    };
    // This feeds 54 samples, from 140 down to 60.5, which cover 1.8 s of lid time.
    for (double a = 140; a > 60; a -= 1.5) feed(a);
    ASSERT_TRUE(c.state().isClosing);
    // The wait also ends when the effect switches itself off, so a failure reports its error at
    // once instead of running to the time limit.
    ASSERT_TRUE(pumpUntil([&] { return c.hasOverlayWindow() || !c.enabled(); }));
    ASSERT_TRUE(c.enabled()) << c.lastError().value_or("");
    ASSERT_TRUE(pumpUntil([&] { return c.overlayHasFrame(); }));
    EXPECT_TRUE(c.hiddenCursorDisplay());
    EXPECT_TRUE(c.isEscapeRegistered());

    const auto shown = shownOwnWindows(windows);
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return c.overlayDrawnProgress() > 0.3f; }));

    // The overlay draws the effect: the desktop no longer shows as it is.
    ASSERT_TRUE(pumpUntil([&] { return std::abs(c.overlayDrawnProgress() - c.state().progress) < 1e-3f; }));
    // Both indices lie on row 400, at columns 320 and 960, the middle of each window: left is 400
    // * 1280 + 320 = 512320.
    constexpr int kWidth = 1280;
    const std::size_t left = 400 * kWidth + 320;
    const std::size_t right = 400 * kWidth + 960;
    std::vector<std::uint32_t> before;
    // A grab may come back empty or still black, so it is repeated until the left pixel has
    // colour.
    ASSERT_TRUE(pumpUntil([&] {
        before = test::grabWindow(windows.connection(), shown.front(), kWidth, 800);
        return !before.empty() && (before[left] & 0xFFFFFF) != 0;
    }));
    std::size_t changed = 0;
    for (int y = 0; y < 800; y += 4) {
        for (int x = 0; x < kWidth; x += 4) {
            if (!near(before[std::size_t(y) * kWidth + x], x < 640 ? kRed : kBlue)) ++changed;
        }
    }
    // The grid holds 200 * 320 = 64000 samples, so more than 640 of them, one percent, must differ
    // from the plain desktop.
    EXPECT_GT(changed, std::size_t(800 / 4) * (kWidth / 4) / 100);

    // It draws over the live desktop: a window that changes colour changes the overlay there.
    windows.recolour(leftWindow, kGreen);
    std::vector<std::uint32_t> after;
    const auto green = [](std::uint32_t pixel) { return int((pixel >> 8) & 0xFF); };
    EXPECT_TRUE(pumpUntil([&] {
        after = test::grabWindow(windows.connection(), shown.front(), kWidth, 800);
        return !after.empty() && green(after[left]) > green(before[left]) + 40;
    })) << std::hex << before[left] << " " << (after.empty() ? 0 : after[left]);
    // The right pixel is read next, which needs a grab that is not empty.
    ASSERT_FALSE(after.empty());
    EXPECT_TRUE(near(after[right], before[right] & 0xFFFFFF)) << std::hex << before[right] << " " << after[right];

    // Reopening plays the effect back; at zero the overlay goes and the pointer comes back.
    for (double a = 60; a <= 140; a += 3) feed(a);
    // Each poll feeds another sample, because lid time advances only through feed.
    ASSERT_TRUE(pumpUntil([&] {
        feed(140);
        return !c.hasOverlayWindow();
    }));
    EXPECT_FALSE(c.hiddenCursorDisplay());
    EXPECT_FALSE(c.isEscapeRegistered());
    EXPECT_TRUE(pumpUntil([&] { return shownOwnWindows(windows).empty(); }));
    EXPECT_TRUE(c.enabled());
    EXPECT_FALSE(c.lastError());
    c.applicationWillTerminate();
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace snoozle::test
