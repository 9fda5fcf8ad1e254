#pragma once

// The device's pipeline cache on disk (internal to the Vulkan backend).

#include <vulkan/vulkan.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace snoozle::gpu::vk {

// One file per device and driver version under $XDG_CACHE_HOME/Snoozle (~/.cache without it):
// a header of ours (magic, length, FNV-1a hash of the data) before the driver's cache data. A
// file that is short, altered, or from another device or driver reads as no data.
class PipelineCacheFile {
public:
    // None when neither XDG_CACHE_HOME nor HOME names a folder.
    static std::optional<PipelineCacheFile> forDevice(const VkPhysicalDeviceProperties& properties);
    PipelineCacheFile(std::filesystem::path path, const VkPhysicalDeviceProperties& properties);

    const std::filesystem::path& path() const { return path_; }

    // The driver's data, checked against this device; empty when there is none to trust.
    std::vector<std::uint8_t> load() const;
    // Replaces the file atomically (a temporary file renamed over it); false on any failure.
    bool save(const std::vector<std::uint8_t>& data) const;

private:
    std::filesystem::path path_;
    std::uint32_t vendorID_, deviceID_;
    std::uint8_t uuid_[VK_UUID_SIZE];
};

}  // namespace snoozle::gpu::vk
