#pragma once

#include "platform/x11/XConnection.h"

namespace snoozle::platform {

// Whether a compositing manager runs on the connection's screen (the _NET_WM_CM_S<screen>
// selection has an owner): only then do the transparent pixels of a 32-bit ARGB overlay window
// show the desktop beneath; without one the overlay takes the screen's own 24-bit visual.
bool compositingManagerRunning(XConnection& connection);

}  // namespace snoozle::platform
