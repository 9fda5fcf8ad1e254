/*
 * Checks the on-disk store for Vulkan pipeline cache data, first alone and then under a real
 * device. Helpers build device properties and matching driver bytes, which go out through save()
 * and come back through load(). The same file is then overwritten with spoiled or mismatched
 * contents, and load() has to return nothing. The last test follows the whole path: a device
 * starts on a garbage file, builds a pipeline and saves, and another device starts from the
 * result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "gpu/vulkan/VulkanBackend.h"
#include "gpu/vulkan/VulkanPipelineCache.h"
#include "tests/gpu/GpuTest.h"
#include "tests/support/TempDir.h"

namespace snoozle::test {
namespace {

using gpu::vk::PipelineCacheFile;
namespace fs = std::filesystem;

// driverVersion is fixed at 7, so two results can differ just in vendor, device and the cache
// UUID, whose bytes are all set to uuidByte.
VkPhysicalDeviceProperties deviceProperties(std::uint32_t vendor, std::uint32_t device, std::uint8_t uuidByte) {
    VkPhysicalDeviceProperties properties{};
    properties.vendorID = vendor;
    properties.deviceID = device;
    properties.driverVersion = 7;
    std::memset(properties.pipelineCacheUUID, uuidByte, VK_UUID_SIZE);
    return properties;
}

// Cache data as a driver writes it: its header for `properties`, then opaque bytes.
std::vector<std::uint8_t> driverData(const VkPhysicalDeviceProperties& properties, std::size_t payload) {
    // With a 100-byte payload this is 16 + 16 + 100 = 132 bytes. The first header word counts the
    // 32 header bytes and leaves the payload out.
    std::vector<std::uint8_t> data(16 + VK_UUID_SIZE + payload);
    const std::uint32_t header[4] = {16 + VK_UUID_SIZE, VK_PIPELINE_CACHE_HEADER_VERSION_ONE, properties.vendorID,
                                     properties.deviceID};
    std::memcpy(data.data(), header, sizeof header);
    std::memcpy(data.data() + 16, properties.pipelineCacheUUID, VK_UUID_SIZE);
    for (std::size_t i = 0; i < payload; ++i) data[16 + VK_UUID_SIZE + i] = std::uint8_t(i * 7 + 1);
    return data;
}

// A file that can't be opened gives an empty vector, not an error.
std::vector<std::uint8_t> readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void writeAll(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(PipelineCacheFileTest, RoundTripsAndIgnoresBadOrForeignFiles) {
    TempDir folder;
    const auto ours = deviceProperties(0x10005, 0x42, 0xAB);
    const PipelineCacheFile file(folder.path() / "sub" / "cache.bin", ours);
    EXPECT_TRUE(file.load().empty()) << "no file yet";
    const auto data = driverData(ours, 100);
    // Nothing here creates `sub`, so save() has to make the missing folder itself.
    ASSERT_TRUE(file.save(data));
    EXPECT_EQ(file.load(), data);
    // The file as it lies on disk, with whatever save() puts around the driver's data. The cases
    // below spoil copies of these bytes.
    const auto good = readAll(file.path());

    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> spoil;
    };
    // A flipped bit leaves the length right, and a cut or added last byte leaves the start right,
    // so neither a length check nor a look at the first bytes is enough to pass all of these.
    const Case cases[] = {
        {"empty", [](auto& f) { f.clear(); }},
        {"truncated", [](auto& f) { f.resize(f.size() - 1); }},
        {"only our header", [](auto& f) { f.resize(24); }},
        {"a byte of the data flipped", [](auto& f) { f[f.size() / 2 + 20] ^= 0x40; }},
        {"a byte appended", [](auto& f) { f.push_back(0); }},
        {"another magic", [](auto& f) { f[0] = 'X'; }},
        {"garbage", [](auto& f) { std::fill(f.begin(), f.end(), 0x5A); }},
    };
    for (const auto& c : cases) {
        auto bytes = good;
        c.spoil(bytes);
        writeAll(file.path(), bytes);
        EXPECT_TRUE(file.load().empty()) << c.what;
    }

    // Well-formed files written for another device, driver build or header version.
    const VkPhysicalDeviceProperties foreign[] = {deviceProperties(0x10006, 0x42, 0xAB),
                                                  deviceProperties(0x10005, 0x43, 0xAB),
                                                  deviceProperties(0x10005, 0x42, 0xAC)};
    // Each save() replaces the file at the same path, which `file` still reads as `ours`. The
    // three differ from `ours` in one value each, so vendor, device and UUID are tested
    // separately.
    for (const auto& other : foreign) {
        ASSERT_TRUE(PipelineCacheFile(file.path(), other).save(driverData(other, 10)));
        EXPECT_TRUE(file.load().empty()) << "vendor " << other.vendorID << " device " << other.deviceID;
    }
    // Byte 4 is the low byte of the little-endian header version, so the version becomes 2 while
    // the ids and UUID still match. save() accepts such bytes; it is load() that refuses them.
    auto versionTwo = driverData(ours, 10);
    versionTwo[4] = 2;
    ASSERT_TRUE(file.save(versionTwo));
    EXPECT_TRUE(file.load().empty()) << "header version";
    ASSERT_TRUE(file.save(std::vector<std::uint8_t>(8, 1)));
    EXPECT_TRUE(file.load().empty()) << "shorter than a driver header";
}

TEST(PipelineCacheFileTest, NamedByDeviceAndDriverUnderTheCacheFolder) {
    const auto properties = deviceProperties(0x10005, 0x42, 0xAB);
    const char* old = std::getenv("XDG_CACHE_HOME");
    // Copied before the first setenv(), because changing the variable can invalidate the pointer
    // from getenv(). After that `old` just tells whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("XDG_CACHE_HOME", "/some/cache", 1);
    auto file = PipelineCacheFile::forDevice(properties);
    ASSERT_TRUE(file);
    // Ids and driver version appear as eight hex digits: 0x10005 becomes 00010005 and 7 becomes
    // 00000007. The UUID is not in the name, so a changed UUID maps to the same file and has to be
    // caught on load.
    EXPECT_EQ(file->path(), fs::path("/some/cache/Snoozle/pipelines-00010005-00000042-00000007.bin"));
    setenv("XDG_CACHE_HOME", "relative", 1);  // not absolute: ignored for the home folder's
    file = PipelineCacheFile::forDevice(properties);
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        ASSERT_TRUE(file);
        EXPECT_EQ(file->path().parent_path(), fs::path(home) / ".cache" / "Snoozle");
    }
    if (old) setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CACHE_HOME");
}

using PipelineCacheDeviceTest = GpuTest;

// A device starts from a corrupt cache file as from none, and leaves a file the next device reads.
TEST_F(PipelineCacheDeviceTest, ACorruptCacheFileIsIgnoredAndReplaced) {
    // Created to learn where this device keeps its cache file, and released before that file is
    // overwritten.
    auto first = gpu::vk::VulkanDevice::create();
    ASSERT_TRUE(first && first->cacheFile);
    const auto path = first->cacheFile->path();
    first.reset();
    fs::create_directories(path.parent_path());
    writeAll(path, std::vector<std::uint8_t>(4096, 0xEE));

    auto device = gpu::vk::VulkanDevice::create();
    ASSERT_TRUE(device);
    // A rejected file must not cost the device its cache object.
    EXPECT_TRUE(device->pipelineCache);
    auto probe = device->makeLibrary(std::filesystem::path(SNOOZLE_GPU_PROBE_LIBRARY));
    gpu::RenderPipelineDescriptor descriptor;
    descriptor.vertexFunction = probe->makeFunction("probeFullScreenVertex");
    descriptor.fragmentFunction = probe->makeFunction("probeBytes");
    descriptor.colorAttachments[0].pixelFormat = gpu::PixelFormat::RGBA8Unorm;
    EXPECT_TRUE(device->makeRenderPipeline(descriptor));
    device->savePipelineCache();
    EXPECT_FALSE(device->cacheFile->load().empty()) << "the corrupt file was replaced by the driver's data";

    probe.reset();
    device.reset();
    auto next = gpu::vk::VulkanDevice::create();
    ASSERT_TRUE(next);
    probe = next->makeLibrary(std::filesystem::path(SNOOZLE_GPU_PROBE_LIBRARY));
    // The descriptor still holds functions made by the previous device, so both are replaced with
    // ones from `next`. The pixel format carries over.
    descriptor.vertexFunction = probe->makeFunction("probeFullScreenVertex");
    descriptor.fragmentFunction = probe->makeFunction("probeBytes");
    EXPECT_TRUE(next->makeRenderPipeline(descriptor));
}

}  // namespace
}  // namespace snoozle::test
