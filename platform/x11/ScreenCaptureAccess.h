#pragma once

namespace snoozle::platform {

// Whether this session lets Snoozle capture the desktop without its own windows in it: an X
// display opens and offers Composite 0.2 or newer, and the session is not a Wayland one (where
// the X server only sees its own clients). Never prompts.
bool preflightScreenCaptureAccess();

}  // namespace snoozle::platform
