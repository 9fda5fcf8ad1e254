#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace snoozle::platform {

// One HID device found by a HidManager. Not opened until open() succeeds.
class HidDevice {
public:
    virtual ~HidDevice() = default;
    virtual bool open() = 0;
    // Reads feature report `reportID` into `buffer` (at most `length` bytes, the report id first).
    // Returns the number of bytes the device returned, or none when the request failed.
    virtual std::optional<size_t> getFeatureReport(uint8_t reportID, uint8_t* buffer, size_t length) = 0;
    virtual void close() = 0;
};

struct HidMatch {
    uint16_t vendorID = 0;
    uint16_t usagePage = 0;
    uint16_t usage = 0;
};

// Finds HID devices by vendor and top-level usage.
class HidManager {
public:
    virtual ~HidManager() = default;
    // The matching devices in enumeration order, or none when the system gave no device set.
    virtual std::optional<std::vector<std::shared_ptr<HidDevice>>> copyMatchingDevices(const HidMatch& match) = 0;
};

// The hidraw backend of hidapi.
std::unique_ptr<HidManager> makeHidapiManager();

}  // namespace snoozle::platform
