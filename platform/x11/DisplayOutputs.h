#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/x11/XConnection.h"

namespace snoozle::platform {

// One lit RandR output (a connected output driven by a CRTC), or the whole X screen.
struct DisplayOutput {
    std::uint32_t id = 0;  // the RandR output id; the root window's id for the whole screen
    std::string name;      // "eDP-1", "HDMI-1"...; empty for the whole screen
    XRect rect;            // in root-window pixels
    bool primary = false;

    friend bool operator==(const DisplayOutput&, const DisplayOutput&) = default;
};

// Whether an output name is a laptop's own panel (eDP, LVDS or DSI).
bool isBuiltInPanelName(std::string_view name);

// The built-in display among `outputs`: the first laptop panel, else the primary output, else
// the whole screen.
DisplayOutput chooseBuiltInDisplay(const std::vector<DisplayOutput>& outputs, const DisplayOutput& wholeScreen);

// The lit outputs of the connection's screen (empty without RandR), and the whole screen.
std::vector<DisplayOutput> litOutputs(XConnection& connection);
DisplayOutput wholeScreen(XConnection& connection);

// Every display a capture can name: the lit outputs, then the whole screen.
std::vector<DisplayOutput> displays(XConnection& connection);

DisplayOutput builtInDisplay(XConnection& connection);
std::optional<DisplayOutput> findDisplay(XConnection& connection, std::uint32_t id);

}  // namespace snoozle::platform
