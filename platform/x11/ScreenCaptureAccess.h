#pragma once

namespace snoozle::platform {

// Whether this session lets Snoozle capture the desktop without its own windows in it: an X
// display opens and offers Composite 0.2 or newer, and the session is not a Wayland one (where
// the X server only sees its own clients). Never prompts.
bool preflightScreenCaptureAccess();

// Why the desktop cannot be captured, checked in this order.
enum class ScreenCaptureBlocker {
    none,         // capture works
    wayland,      // a Wayland session
    noDisplay,    // no X display can be opened
    noComposite,  // the X server lacks Composite 0.2
};
ScreenCaptureBlocker screenCaptureBlocker();

}  // namespace snoozle::platform
