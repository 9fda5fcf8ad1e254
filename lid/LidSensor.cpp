#include "lid/LidSensor.h"

#include <algorithm>
#include <array>
#include <span>

#include "lid/FoldState.h"

namespace snoozle {

LidSensor::LidSensor() : LidSensor(platform::makeHidapiManager, platform::mainLoopTimers()) {}

LidSensor::LidSensor(ManagerFactory managers, platform::TimerFactory timers)
    : managers_(std::move(managers)), timers_(std::move(timers)) {}

LidSensor::~LidSensor() { disconnect(); }

std::optional<double> LidSensor::requestReport(platform::HidDevice& device) {
    std::array<uint8_t, 8> buffer{};
    const auto length = device.getFeatureReport(reportID, buffer.data(), buffer.size());
    if (!length) return std::nullopt;
    return FoldState::decodeReport(std::span<const uint8_t>(buffer.data(), std::min(*length, buffer.size())));
}

bool LidSensor::connect() {
    disconnect();
    auto manager = managers_ ? managers_() : nullptr;
    if (!manager) return false;
    const auto devices = manager->copyMatchingDevices({vendorID, usagePage, usage});
    if (!devices) return false;
    for (const auto& candidate : *devices) {
        if (!candidate || !candidate->open()) continue;
        device_ = candidate;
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

void LidSensor::disconnect() {
    timer_.reset();
    if (device_) device_->close();
    device_.reset();
    angle_.reset();
    failures_ = 0;
}

void LidSensor::start() {
    if (timer_) return;
    if (!device_) connect();
    if (onSample) onSample(angle_);
    if (timers_) timer_ = timers_(interval, tolerance, [this] { tick(); });
}

void LidSensor::tick() {
    const auto value = read();
    if (!value) {
        failures_ += 1;
        if (failures_ == failuresBeforeForgetting) angle_.reset();
    } else {
        failures_ = 0;
        angle_ = value;
    }
    if (onSample) onSample(value);
}

}  // namespace snoozle
