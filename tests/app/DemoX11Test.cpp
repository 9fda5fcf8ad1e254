// The desktop demo on a private X server with the real capture, window and renderer. A binary of
// its own: the views keep one X connection per display for the life of the process.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

#include "app/AppController.h"
#include "app/X11OverlayServices.h"
#include "gpu/Gpu.h"
#include "render/FoldRenderer.h"
#include "tests/app/AppControllerFakes.h"
#include "tests/app/OverlayX11Support.h"
#include "tests/platform/XvfbServer.h"
#include "tests/support/XTestTools.h"

namespace snoozle::test {
namespace {

TEST(DemoX11Test, TheDesktopDemoPlaysOverTheDesktopAndEnds) {
    XvfbServer server(1280, 800);
    if (!server.running()) GTEST_SKIP() << "Xvfb unavailable";
    if (!gpu::Device::systemDefault()) GTEST_SKIP() << "no Vulkan device";
    XTestWindows windows;
    const int other = static_cast<int>(getpid()) + 1;
    windows.create(0, 0, 1280, 800, kRed, {.pid = other});

    ControllerHarness h;
    AppController& c = startOverlayController(h);

    // Without a sensor the lid timer still ticks, with no angle, and drives the controller.
    const auto tick = [&] { c.sensorChanged(std::nullopt); };
    const double start = h.clock;
    c.tryDesktop();
    h.workers.runAll();
    ASSERT_TRUE(c.enabled()) << c.lastError().value_or("");
    ASSERT_TRUE(c.ui().isDemoRunning());

    // The demo's progress at chosen moments, and the overlay drawing it over the red desktop.
    struct Moment {
        double at;
        bool covered;  // far enough into the demo that the desktop no longer shows as it is
    };
    for (const Moment m : {Moment{1.0, false}, Moment{3.5, true}, Moment{6.0, false}}) {
        h.clock = start + m.at;
        h.controllerTimers.fire();
        const float expected = AppController::demoProgressAt(m.at);
        ASSERT_TRUE(pumpUntil([&] { return c.hasOverlayWindow() || !c.enabled(); }));
        ASSERT_TRUE(c.enabled()) << c.lastError().value_or("");
        ASSERT_TRUE(pumpUntil([&] { return std::abs(c.overlayDrawnProgress() - expected) < 1e-3f; }))
            << "at " << m.at << " s the overlay draws " << c.overlayDrawnProgress() << ", the demo says " << expected;
        if (!m.covered) continue;
        const auto shown = shownOwnWindows(windows);
        ASSERT_EQ(shown.size(), 1u);
        std::vector<std::uint32_t> pixels;
        ASSERT_TRUE(pumpUntil([&] {
            pixels = test::grabWindow(windows.connection(), shown.front(), 1280, 800);
            return !pixels.empty() && !near(pixels[400 * 1280 + 640], kRed);
        }));
    }

    // After seven seconds the demo ends and the overlay goes.
    h.clock = start + 7.0;
    h.controllerTimers.fire();
    EXPECT_FALSE(c.ui().isDemoRunning());
    EXPECT_TRUE(pumpUntil([&] {
        tick();
        return !c.hasOverlayWindow();
    }));
    c.applicationWillTerminate();
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace snoozle::test
