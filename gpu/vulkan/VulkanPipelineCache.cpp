/*
 * Stores a Vulkan driver's pipeline cache on disk and hands it back only after checking it.
 * forDevice() picks the path from the environment and the device's IDs, save() wraps the data in a
 * header and renames a finished file into place, and load() goes through the same layout in
 * reverse. Each check in load() makes the following reads in bounds, so their order matters.
 * Failures come back as an empty vector or false, and the caller can go on without a cache.
 */
#include "gpu/vulkan/VulkanPipelineCache.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace snoozle::gpu::vk {

namespace {

constexpr char kMagic[8] = {'S', 'N', 'Z', 'P', 'C', 'A', '1', '\0'};
// 24 bytes in all: magic at 0, length at 8, hash at 16, data from 24. save() and load() both rely
// on these offsets, so a layout change should come with a new magic.
constexpr std::size_t kHeader = sizeof kMagic + 8 + 8;  // magic, length, hash
constexpr std::size_t kMaxFile = std::size_t(256) << 20;

// 64-bit FNV-1a, which catches accidental damage. It is not a cryptographic hash.
std::uint64_t fnv1a(const std::uint8_t* data, std::size_t length) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < length; ++i) hash = (hash ^ data[i]) * 0x100000001b3ull;
    return hash;
}

// Least significant byte first whatever the machine's own order: 0x0102 is stored as 02 01 and
// then six zero bytes.
void put64(std::uint8_t* out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out[i] = std::uint8_t(value >> (8 * i));
}
std::uint64_t get64(const std::uint8_t* in) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= std::uint64_t(in[i]) << (8 * i);
    return value;
}
// The driver's cache header is also defined as least significant byte first, so this reads its
// fields on any host.
std::uint32_t get32(const std::uint8_t* in) {
    return std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16 | std::uint32_t(in[3]) << 24;
}

}  // namespace

std::optional<PipelineCacheFile> PipelineCacheFile::forDevice(const VkPhysicalDeviceProperties& properties) {
    std::filesystem::path base;
    // A relative or empty XDG_CACHE_HOME is ignored and HOME is tried next, under the same rule.
    // This keeps the cache from landing in whatever the current directory is.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') base = cache;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/') base = std::filesystem::path(home) / ".cache";
    else return std::nullopt;
    char name[80];
    std::snprintf(name, sizeof name, "pipelines-%08x-%08x-%08x.bin", properties.vendorID, properties.deviceID,
                  properties.driverVersion);
    return PipelineCacheFile(base / "Snoozle" / name, properties);
}

PipelineCacheFile::PipelineCacheFile(std::filesystem::path path, const VkPhysicalDeviceProperties& properties)
    : path_(std::move(path)), vendorID_(properties.vendorID), deviceID_(properties.deviceID) {
    std::memcpy(uuid_, properties.pipelineCacheUUID, VK_UUID_SIZE);
}

std::vector<std::uint8_t> PipelineCacheFile::load() const {
    std::error_code error;
    const auto size = std::filesystem::file_size(path_, error);
    // The size is checked before reading, so a huge file is never pulled into memory.
    if (error || size < kHeader || size > kMaxFile) return {};
    std::ifstream in(path_, std::ios::binary);
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size is compared again because the file may have changed, or failed to open, since it
    // was measured.
    if (file.size() != size || std::memcmp(file.data(), kMagic, sizeof kMagic) != 0) return {};
    const std::uint64_t length = get64(file.data() + sizeof kMagic);
    const std::uint64_t hash = get64(file.data() + sizeof kMagic + 8);
    // The length must match exactly. A file of 124 bytes has to declare 100, so both truncation
    // and trailing bytes are refused.
    if (length != file.size() - kHeader) return {};
    const std::uint8_t* data = file.data() + kHeader;
    if (fnv1a(data, length) != hash) return {};
    // The driver's own header: its length, version one, this vendor, device and cache UUID.
    constexpr std::size_t driverHeader = 16 + VK_UUID_SIZE;
    // With a 16-byte UUID this is 32 bytes, which covers the fixed offsets 0 to 31 read below.
    if (length < driverHeader) return {};
    const std::uint32_t headerLength = get32(data);
    if (headerLength < driverHeader || headerLength > length) return {};
    if (get32(data + 4) != VK_PIPELINE_CACHE_HEADER_VERSION_ONE || get32(data + 8) != vendorID_ ||
        get32(data + 12) != deviceID_ || std::memcmp(data + 16, uuid_, VK_UUID_SIZE) != 0)
        return {};
    return {data, data + length};
}

bool PipelineCacheFile::save(const std::vector<std::uint8_t>& data) const {
    // The limit leaves room for the header, so save() never writes a file that load() would refuse
    // for its size.
    if (data.empty() || data.size() > kMaxFile - kHeader) return false;
    std::error_code error;
    std::filesystem::create_directories(path_.parent_path(), error);
    if (error) return false;
    std::vector<std::uint8_t> file(kHeader + data.size());
    std::memcpy(file.data(), kMagic, sizeof kMagic);
    put64(file.data() + sizeof kMagic, data.size());
    put64(file.data() + sizeof kMagic + 8, fnv1a(data.data(), data.size()));
    std::memcpy(file.data() + kHeader, data.data(), data.size());
    // The temporary file sits in the same folder because a rename is atomic only within one file
    // system. The process ID keeps two processes from writing to the same temporary file.
    const auto temporary = path_.string() + ".tmp-" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        // Flushing here brings out write errors such as a full disk before the rename. A stream
        // that failed to open also ends up here.
        if (!out.flush()) {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    std::filesystem::rename(temporary, path_, error);
    // Taken before the cleanup, because remove() overwrites error.
    const bool saved = !error;
    if (!saved) std::filesystem::remove(temporary, error);
    return saved;
}

}  // namespace snoozle::gpu::vk
