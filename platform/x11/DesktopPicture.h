#pragma once

#include <optional>

#include "platform/x11/CapturedImage.h"
#include "platform/x11/DisplayOutputs.h"
#include "platform/x11/XConnection.h"

namespace snoozle::platform {

// The desktop picture of `display` alone, scaled to width x height: the root window's background
// pixmap (_XROOTPMAP_ID, ESETROOT_PMAP_ID); else the desktop-type windows (_NET_WM_WINDOW_TYPE_DESKTOP)
// that are not this process's; else the root window's own background (its colour or tile), also
// where windows cover it. Throws X11Error.
std::optional<CapturedImage> desktopPicture(XConnection& connection, const DisplayOutput& display, int width,
                                            int height);

}  // namespace snoozle::platform
