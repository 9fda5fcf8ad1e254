#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/RepeatingTimer.h"
#include "platform/hid/HidManager.h"

namespace snoozle {

// Reads the hinge angle of the built-in display from the lid-angle HID sensor and reports it, in
// degrees, thirty times a second to one callback. Never throws: every failure is an absent angle.
// The application's sensor reads the device on a polling thread (a stalled device never holds the
// main thread up). While polling without a device (none found, or one that stopped answering),
// connecting is tried again with a back-off, and at once when a hidraw node appears or changes.
class LidSensor {
public:
    using ManagerFactory = std::function<std::unique_ptr<platform::HidManager>()>;
    // Whether the system's HID devices changed since the last call.
    using DeviceChanges = std::function<bool()>;

    static constexpr uint16_t vendorID = 0x05AC;
    static constexpr uint16_t usagePage = 0x20;
    static constexpr uint16_t usage = 0x8A;
    static constexpr uint8_t reportID = 1;
    static constexpr double interval = 1.0 / 30.0;
    static constexpr double tolerance = 0.005;
    static constexpr int failuresBeforeForgetting = 15;
    // Ticks before the first new attempt to connect; each failed attempt doubles it up to the last.
    static constexpr int firstRetryTicks = 30;
    static constexpr int lastRetryTicks = 30 * 32;

    LidSensor();
    LidSensor(ManagerFactory managers, platform::TimerFactory timers, DeviceChanges changes = {});
    ~LidSensor();
    LidSensor(const LidSensor&) = delete;
    LidSensor& operator=(const LidSensor&) = delete;

    // Finds and opens the sensor; true when a device answered with a decodable report.
    bool connect();
    // One synchronous read of the connected device; changes neither `angle` nor the failure count.
    std::optional<double> read();
    // Stops polling and closes the device.
    void disconnect();
    // Connects if needed, reports the current angle at once, then polls every 1/30 s.
    void start();

    std::function<void(std::optional<double>)> onSample;

    std::optional<double> angle() const { return angle_; }
    int failures() const { return failures_; }
    bool isConnected() const { return device_ != nullptr; }
    bool isPolling() const { return timer_ != nullptr; }

private:
    void tick();
    bool openDevice();
    void closeDevice();
    std::optional<double> requestReport(platform::HidDevice& device);

    ManagerFactory managers_;
    platform::TimerFactory timers_;
    DeviceChanges changes_;
    int retryTicks_ = firstRetryTicks;  // back-off of the next failed attempt
    int ticksToRetry_ = firstRetryTicks;
    std::shared_ptr<platform::HidDevice> device_;
    std::unique_ptr<platform::RepeatingTimer> timer_;
    int failures_ = 0;
    std::optional<double> angle_;
};

}  // namespace snoozle
