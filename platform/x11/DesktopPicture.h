#pragma once

#include <optional>

#include "platform/x11/CapturedImage.h"
#include "platform/x11/DisplayOutputs.h"
#include "platform/x11/XConnection.h"

namespace snoozle::platform {

// The desktop picture of `display` alone, scaled to width x height: the root window's background
// pixmap (_XROOTPMAP_ID, ESETROOT_PMAP_ID); else the desktop-type windows (_NET_WM_WINDOW_TYPE_DESKTOP)
// that are not this process's; else the bare root window when no window covers any of the display.
// None when windows cover the display and none of them is a desktop. Throws X11Error.
std::optional<CapturedImage> desktopPicture(XConnection& connection, const DisplayOutput& display, int width,
                                            int height);

}  // namespace snoozle::platform
