/*
 * Polls the lid-angle HID device on a repeating timer and hands each result, present or absent, to
 * the sample callback. Starting connects if needed, reports the angle known so far and then sets
 * the timer. A tick may first reopen the device, then reads once and updates the failure count and
 * the stored angle.
 */
#include "lid/LidSensor.h"

#include <algorithm>
#include <array>
#include <span>

#include "lid/FoldState.h"
#include "platform/hid/BackgroundHid.h"

namespace snoozle {

// Copies of the change callback share one watch, which lives as long as the last of them.
LidSensor::LidSensor()
    : LidSensor(
          [] {
              return platform::makeBackgroundHidManager(
                  platform::makeHidapiManager(),
                  std::chrono::microseconds(static_cast<long>(interval * 1e6)));
          },
          platform::mainLoopTimers(),
          [watch = std::make_shared<platform::HidrawWatch>()] { return watch->changed(); }) {}

LidSensor::LidSensor(ManagerFactory managers, platform::TimerFactory timers, DeviceChanges changes)
    : managers_(std::move(managers)), timers_(std::move(timers)), changes_(std::move(changes)) {}

LidSensor::~LidSensor() { disconnect(); }

std::optional<double> LidSensor::requestReport(platform::HidDevice& device) {
    std::array<uint8_t, 8> buffer{};
    const auto length = device.getFeatureReport(reportID, buffer.data(), buffer.size());
    if (!length) return std::nullopt;
    // The length is capped at the eight bytes of the buffer, so the span cannot reach past its
    // end.
    return FoldState::decodeReport(std::span<const uint8_t>(buffer.data(), std::min(*length, buffer.size())));
}

bool LidSensor::connect() {
    disconnect();
    return openDevice();
}

bool LidSensor::openDevice() {
    auto manager = managers_ ? managers_() : nullptr;
    if (!manager) return false;
    const auto devices = manager->copyMatchingDevices({vendorID, usagePage, usage});
    if (!devices) return false;
    for (const auto& candidate : *devices) {
        if (!candidate || !candidate->open()) continue;
        device_ = candidate;
        // Opening is not enough: a candidate without a decodable report is closed again and the
        // next one is tried.
        if (const auto value = requestReport(*candidate)) {
            angle_ = value;
            return true;
        }
        candidate->close();
        device_.reset();
    }
    return false;
}

std::optional<double> LidSensor::read() {
    if (!device_) return std::nullopt;
    return requestReport(*device_);
}

void LidSensor::closeDevice() {
    if (device_) device_->close();
    device_.reset();
}

void LidSensor::disconnect() {
    timer_.reset();
    closeDevice();
    angle_.reset();
    failures_ = 0;
    retryTicks_ = ticksToRetry_ = firstRetryTicks;
}

void LidSensor::start() {
    if (timer_) return;
    if (!device_) connect();
    // After a failed connect this first report is an absent angle.
    if (onSample) onSample(angle_);
    if (timers_) timer_ = timers_(interval, tolerance, [this] { tick(); });
}

void LidSensor::tick() {
    // Without a device, or with one that stopped answering, connecting is tried again: at once
    // after a hidraw change, else when the back-off is over. The old device is read meanwhile.
    if (!device_ || failures_ >= failuresBeforeForgetting) {
        const bool changed = changes_ && changes_();
        // A change skips the countdown. Otherwise attempts follow after 30 ticks, about a second,
        // then 60, 120 and so on up to 960.
        if (changed || --ticksToRetry_ <= 0) {
            // connect() would not do here: it destroys the timer whose callback is running.
            closeDevice();
            if (openDevice()) {
                retryTicks_ = ticksToRetry_ = firstRetryTicks;
            } else {
                ticksToRetry_ = retryTicks_ = std::min(retryTicks_ * 2, lastRetryTicks);
            }
        }
    }
    const auto value = read();
    if (!value) {
        failures_ += 1;
        // A short dropout keeps the last angle; the fifteenth failure in a row, after about half a
        // second, clears it.
        if (failures_ == failuresBeforeForgetting) angle_.reset();
    } else {
        failures_ = 0;
        angle_ = value;
        retryTicks_ = ticksToRetry_ = firstRetryTicks;
    }
    if (onSample) onSample(value);
}

}  // namespace snoozle
