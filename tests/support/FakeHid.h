#pragma once

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/hid/HidManager.h"

namespace snoozle::test {

// A HID device that answers with scripted feature reports (none: the request fails).
class FakeHidDevice final : public platform::HidDevice {
public:
    bool opens = true;
    std::vector<std::optional<std::vector<uint8_t>>> replies;  // consumed in order; the last one repeats
    bool isOpen = false;
    int opened = 0;
    int closed = 0;
    int requests = 0;

    bool open() override {
        ++opened;
        isOpen = opens;
        return opens;
    }
    std::optional<size_t> getFeatureReport(uint8_t reportID, uint8_t* buffer, size_t length) override {
        ++requests;
        lastReportID = reportID;
        lastLength = length;
        if (!isOpen || replies.empty()) return std::nullopt;
        const auto reply = replies.size() > 1 ? replies.front() : replies.back();
        if (replies.size() > 1) replies.erase(replies.begin());
        if (!reply) return std::nullopt;
        const size_t n = std::min(length, reply->size());
        std::memcpy(buffer, reply->data(), n);
        return reply->size();  // a device may claim more than fits; the reader must cap it
    }
    void close() override {
        ++closed;
        isOpen = false;
    }

    uint8_t lastReportID = 0;
    size_t lastLength = 0;
};

class FakeHidManager final : public platform::HidManager {
public:
    explicit FakeHidManager(std::optional<std::vector<std::shared_ptr<platform::HidDevice>>> devices)
        : devices_(std::move(devices)) {}
    std::optional<std::vector<std::shared_ptr<platform::HidDevice>>> copyMatchingDevices(
        const platform::HidMatch& match) override {
        if (matchSink) *matchSink = match;
        return devices_;
    }
    platform::HidMatch* matchSink = nullptr;  // receives the match; the manager dies after connect()

private:
    std::optional<std::vector<std::shared_ptr<platform::HidDevice>>> devices_;
};

inline std::vector<uint8_t> angleReport(unsigned degrees) {
    return {1, static_cast<uint8_t>(degrees & 0xFF), static_cast<uint8_t>(degrees >> 8), 0, 0, 0, 0, 0};
}

}  // namespace snoozle::test
