#pragma once

#include <cstdint>

namespace snoozle::platform {

// The X windows this process has made and announced as its own (the overlay, panels). The
// desktop capture leaves them out, as it leaves out every window whose _NET_WM_PID is ours.
void registerOwnWindow(std::uint32_t window);
void unregisterOwnWindow(std::uint32_t window);
bool isRegisteredOwnWindow(std::uint32_t window);

}  // namespace snoozle::platform
