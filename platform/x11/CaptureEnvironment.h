#pragma once

#include <cstdint>
#include <vector>

#include "platform/x11/DisplayOutputs.h"

namespace snoozle::platform {

// What a desktop capture can rely on in this session.
struct CaptureEnvironment {
    bool x11Session = false;  // an X display opens and the session is not a Wayland one
    bool composite = false;   // Composite 0.2 or newer with RENDER, XFIXES and DAMAGE
    std::vector<DisplayOutput> displays;
    bool windowExists = false;  // the window asked about exists
};

// Asks the X server of `DISPLAY`; `window` is the window whose existence is asked about.
CaptureEnvironment probeCaptureEnvironment(std::uint32_t window);

}  // namespace snoozle::platform
