/*
 * Reads HID feature reports through hidapi. The manager enumerates a vendor's devices, keeps those
 * whose usage matches and hands out unopened device objects that hold just a path. A device must
 * be opened before a report can be read, and its destructor closes the handle.
 */
#include <hidapi/hidapi.h>

#include <string>

#include "platform/hid/HidManager.h"

namespace snoozle::platform {
namespace {

class HidapiDevice final : public HidDevice {
public:
    explicit HidapiDevice(std::string path) : path_(std::move(path)) {}
    ~HidapiDevice() override { close(); }

    bool open() override {
        if (handle_) return true;
        handle_ = hid_open_path(path_.c_str());
        return handle_ != nullptr;
    }

    std::optional<size_t> getFeatureReport(uint8_t reportID, uint8_t* buffer, size_t length) override {
        if (!handle_ || length == 0) return std::nullopt;
        // hidapi expects the report id in byte 0 of the buffer, which is why a zero length is
        // turned away above.
        buffer[0] = reportID;
        const int n = hid_get_feature_report(handle_, buffer, length);
        if (n < 0) return std::nullopt;
        return static_cast<size_t>(n);
    }

    void close() override {
        if (handle_) hid_close(handle_);
        handle_ = nullptr;
    }

private:
    std::string path_;
    hid_device* handle_ = nullptr;
};

class HidapiManager final : public HidManager {
public:
    HidapiManager() { initialized_ = hid_init() == 0; }

    std::optional<std::vector<std::shared_ptr<HidDevice>>> copyMatchingDevices(const HidMatch& match) override {
        if (!initialized_) return std::nullopt;
        hid_device_info* list = hid_enumerate(match.vendorID, 0);
        std::vector<std::shared_ptr<HidDevice>> devices;
        for (auto* info = list; info; info = info->next) {
            if (info->usage_page == match.usagePage && info->usage == match.usage && info->path) {
                // The path is copied into the device's own string here, because the list that owns
                // it is freed after the loop.
                devices.push_back(std::make_shared<HidapiDevice>(info->path));
            }
        }
        hid_free_enumeration(list);
        return devices;
    }

private:
    bool initialized_ = false;
};

}  // namespace

std::unique_ptr<HidManager> makeHidapiManager() { return std::make_unique<HidapiManager>(); }

}  // namespace snoozle::platform
