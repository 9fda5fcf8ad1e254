// KTX reader and the texture loader on the recording device: any input either fails with an
// error or yields levels of exactly their size, uploaded (and mipmaps generated) without fault.
#include <cstdlib>

#include "gpu/Ktx1.h"
#include "gpu/RecordingDevice.h"
#include "gpu/TextureLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    try {
        const auto ktx = snoozle::gpu::Ktx1::parse(bytes, 16384);
        for (std::size_t level = 0; level < ktx.levels.size(); ++level) {
            const std::size_t w = std::max(1u, ktx.width >> level), h = std::max(1u, ktx.height >> level);
            if (ktx.levels[level].size() != w * h * snoozle::gpu::bytesPerPixel(ktx.pixelFormat)) abort();
        }
    } catch (const snoozle::gpu::Error&) {
    }
    static const auto device = snoozle::gpu::RecordingDevice::make();
    const snoozle::gpu::TextureLoader loader(device);
    snoozle::gpu::TextureLoader::Options options;
    options.generateMipmaps = size % 2 == 0;
    options.originTopLeft = size % 3 == 0;
    try {
        const auto texture = loader.load(std::as_bytes(std::span(data, size)), options, "fuzz");
        if (!texture) abort();
    } catch (const snoozle::gpu::Error&) {
    }
    return 0;
}
