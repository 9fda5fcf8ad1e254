/*
 * Checks which obstacle to screen capture is reported for combinations of session type and
 * display. Both are read from the environment, so each row sets XDG_SESSION_TYPE and DISPLAY for
 * its own duration, with one private X server shared by the rows that need a working display.
 */
#include "platform/x11/ScreenCaptureAccess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/platform/XvfbServer.h"

namespace snoozle::platform {
namespace {

// Sets an environment variable for one scope (none: unset).
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        // Copied into a string, because the pointer from getenv may not survive the setenv below.
        if (const char* old = std::getenv(name)) old_ = old;
        // An empty string is set as such, which is not the same as unset; the table has a row for
        // each.
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Just the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

struct BlockerCase {
    const char* name;
    std::optional<std::string> session;
    bool useServer;  // DISPLAY is the private server; otherwise `display`
    std::optional<std::string> display;
    ScreenCaptureBlocker blocker;
};

TEST(ScreenCaptureAccessTest, Blockers) {
    test::XvfbServer server(320, 240);
    if (!server.running()) GTEST_SKIP() << "Xvfb is not available";
    const std::vector<BlockerCase> cases = {
        {"X11 with Composite", std::string("x11"), true, std::nullopt, ScreenCaptureBlocker::none},
        {"no session type", std::nullopt, true, std::nullopt, ScreenCaptureBlocker::none},
        {"Wayland, even with an X server", std::string("wayland"), true, std::nullopt, ScreenCaptureBlocker::wayland},
        {"no DISPLAY", std::nullopt, false, std::nullopt, ScreenCaptureBlocker::noDisplay},
        {"empty DISPLAY", std::nullopt, false, std::string(""), ScreenCaptureBlocker::noDisplay},
        {"a display nobody serves", std::nullopt, false, std::string(":4099"), ScreenCaptureBlocker::noDisplay},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Both guards end with the iteration, so the next row starts from the original
        // environment.
        ScopedEnv session("XDG_SESSION_TYPE", row.session);
        ScopedEnv display("DISPLAY", row.useServer ? std::optional<std::string>(server.display()) : row.display);
        EXPECT_EQ(screenCaptureBlocker(), row.blocker);
        EXPECT_EQ(preflightScreenCaptureAccess(), row.blocker == ScreenCaptureBlocker::none);
    }
}

}  // namespace
}  // namespace snoozle::platform
