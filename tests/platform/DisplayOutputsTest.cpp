/*
 * Tests how the built-in display is picked from a list of outputs, first with made-up lists and
 * then against a real Xvfb screen. Panel names are checked on their own, because the choice
 * prefers a panel to the primary output and falls back to the whole screen.
 */
#include <gtest/gtest.h>

#include "platform/x11/DisplayOutputs.h"
#include "tests/platform/XvfbServer.h"

namespace snoozle::platform {
namespace {

DisplayOutput output(std::uint32_t id, std::string name, bool primary = false, XRect rect = {0, 0, 1440, 900}) {
    return {id, std::move(name), rect, primary};
}

TEST(DisplayOutputs, BuiltInPanelNames) {
    for (const char* name : {"eDP", "eDP-1", "eDP1", "LVDS-1", "LVDS1", "DSI-1"})
        EXPECT_TRUE(isBuiltInPanelName(name)) << name;
    // "edp-1" shows that case matters and "XeDP" that the match is anchored at the start of the
    // name.
    for (const char* name : {"", "HDMI-1", "DP-1", "edp-1", "VGA-1", "screen", "XeDP"})
        EXPECT_FALSE(isBuiltInPanelName(name)) << name;
}

TEST(DisplayOutputs, ChoosesPanelThenPrimaryThenWholeScreen) {
    // No output in the cases has id 1, so an expected 1 can only mean the fallback.
    const DisplayOutput whole{1, {}, {0, 0, 3360, 1080}, false};
    struct Case {
        const char* what;
        std::vector<DisplayOutput> outputs;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"panel before a primary external", {output(70, "HDMI-1", true), output(71, "eDP-1")}, 71},
        {"LVDS panel", {output(70, "DP-1"), output(72, "LVDS-1")}, 72},
        {"DSI panel", {output(73, "DSI-1")}, 73},
        {"first of two panels", {output(74, "eDP-2"), output(75, "eDP-1")}, 74},
        {"primary without a panel", {output(70, "DP-1"), output(76, "HDMI-1", true)}, 76},
        {"no panel, no primary", {output(70, "DP-1"), output(76, "HDMI-1")}, 1},
        {"no outputs at all", {}, 1},
        {"a panel without area", {output(77, "eDP-1", false, {0, 0, 0, 0})}, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(chooseBuiltInDisplay(c.outputs, whole).id, c.expected) << c.what;
}

TEST(DisplayOutputs, XvfbOffersItsScreen) {
    test::XvfbServer server(800, 600);
    if (!server.running()) GTEST_SKIP() << "Xvfb unavailable";
    XConnection x;
    const DisplayOutput builtIn = builtInDisplay(x);
    EXPECT_EQ(builtIn.rect, (XRect{0, 0, 800, 600}));
    const auto all = displays(x);
    ASSERT_FALSE(all.empty());
    // The whole-screen entry comes last and carries the root window's id.
    EXPECT_EQ(all.back().id, x.root());
    EXPECT_TRUE(findDisplay(x, builtIn.id).has_value());
    // An id no display has gives an empty result instead of the fallback.
    EXPECT_FALSE(findDisplay(x, 0x7fffffff).has_value());
}

}  // namespace
}  // namespace snoozle::platform
