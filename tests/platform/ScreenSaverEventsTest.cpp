// The X screen saver and current-desktop watches against a private X server.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <xcb/xcb.h>

#include <functional>
#include <vector>

#include "platform/x11/CurrentDesktopEvents.h"
#include "platform/x11/ScreenSaverEvents.h"
#include "platform/x11/XConnection.h"
#include "tests/platform/XvfbServer.h"

namespace snoozle::platform {
namespace {

// Runs the Qt event loop until the condition holds, or gives up after two seconds. The condition
// is tested before the deadline, so one that already holds succeeds at once. processEvents returns
// immediately when nothing is pending, and the short sleep keeps the loop from spinning.
bool waitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(2000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

class X11SessionEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server_.running()) GTEST_SKIP() << "Xvfb is unavailable";
    }
    test::XvfbServer server_{320, 200};
};

TEST_F(X11SessionEventsTest, ScreenSaverReportsOnAndOff) {
    std::vector<bool> states;
    ScreenSaverEvents events([&](bool on) { states.push_back(on); });
    // The saver is switched from a second connection, so the watch learns of it from the server
    // alone.
    XConnection other;
    xcb_force_screen_saver(other.get(), XCB_SCREEN_SAVER_ACTIVE);
    other.sync();
    ASSERT_TRUE(waitFor([&] { return states.size() == 1; }));
    xcb_force_screen_saver(other.get(), XCB_SCREEN_SAVER_RESET);
    other.sync();
    ASSERT_TRUE(waitFor([&] { return states.size() == 2; }));
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
}

TEST_F(X11SessionEventsTest, ASaverAlreadyOnIsReportedAtStart) {
    XConnection other;
    // Forced on before the watch exists, so no change event will tell the watch about it.
    xcb_force_screen_saver(other.get(), XCB_SCREEN_SAVER_ACTIVE);
    other.sync();
    std::vector<bool> states;
    ScreenSaverEvents events([&](bool on) { states.push_back(on); });
    // Checked without running the event loop: the state is reported during construction.
    EXPECT_EQ(states, (std::vector<bool>{true}));
    xcb_force_screen_saver(other.get(), XCB_SCREEN_SAVER_RESET);
    other.sync();
    ASSERT_TRUE(waitFor([&] { return states.size() == 2; }));
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
}

TEST_F(X11SessionEventsTest, CurrentDesktopChangeIsReportedAndOtherPropertiesAreNot) {
    int changes = 0;
    CurrentDesktopEvents events([&] { ++changes; });
    XConnection other;
    const auto set = [&](const char* name, std::uint32_t value) {
        xcb_change_property(other.get(), XCB_PROP_MODE_REPLACE, other.root(), other.atom(name), XCB_ATOM_CARDINAL,
                            32, 1, &value);
        other.sync();
    };
    set("_NET_WM_SOMETHING_ELSE", 1);
    set("_NET_CURRENT_DESKTOP", 1);
    // Accepts more than one change, so that a wrong report for the first property fails the exact
    // check below instead of running into the timeout.
    ASSERT_TRUE(waitFor([&] { return changes >= 1; }));
    // Handles what has already arrived, so that a surplus report would be counted before the
    // check.
    events.drain();
    EXPECT_EQ(changes, 1);
    set("_NET_CURRENT_DESKTOP", 2);
    ASSERT_TRUE(waitFor([&] { return changes == 2; }));
}

}  // namespace
}  // namespace snoozle::platform
