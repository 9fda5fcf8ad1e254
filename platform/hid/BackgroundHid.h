#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/hid/HidManager.h"

namespace snoozle::platform {

// Wraps a manager so that its devices' feature reports are read on a polling thread of their own:
// `getFeatureReport` never waits for the device, it hands over the newest report the thread read
// (none when the newest is older than `staleAfter`, as with a stalled device). The first request
// after opening waits up to `firstWait` for the first read. A thread stuck in a read is left to
// finish on its own and closes the device itself.
std::unique_ptr<HidManager> makeBackgroundHidManager(std::unique_ptr<HidManager> inner,
                                                     std::chrono::microseconds pace,
                                                     std::chrono::milliseconds staleAfter = std::chrono::milliseconds(250),
                                                     std::chrono::milliseconds firstWait = std::chrono::milliseconds(250));

// The same wrapping for one device.
std::shared_ptr<HidDevice> makeBackgroundHidDevice(std::shared_ptr<HidDevice> inner, std::chrono::microseconds pace,
                                                   std::chrono::milliseconds staleAfter,
                                                   std::chrono::milliseconds firstWait);

// Notices hidraw device nodes appearing, going or changing their permissions (a udev ACL that
// arrives after login) in a device folder, through inotify. Non-blocking.
class HidrawWatch {
public:
    explicit HidrawWatch(const std::filesystem::path& folder = "/dev");
    ~HidrawWatch();
    HidrawWatch(const HidrawWatch&) = delete;
    HidrawWatch& operator=(const HidrawWatch&) = delete;

    // Whether a hidraw node changed since the last call.
    bool changed();
    bool watching() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace snoozle::platform
