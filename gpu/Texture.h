#pragma once

#include <cstddef>
#include <cstdint>

#include "gpu/Resource.h"
#include "gpu/Types.h"

namespace snoozle::gpu {

struct TextureDescriptor {
    TextureType textureType = TextureType::Type2D;
    PixelFormat pixelFormat = PixelFormat::RGBA8Unorm;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t mipmapLevelCount = 1;
    uint32_t sampleCount = 1;
    uint32_t usage = TextureUsageShaderRead;  // TextureUsage bits
    StorageMode storageMode = StorageMode::Private;

    // A 2D texture; with mipmapped, the full chain down to 1 x 1.
    static TextureDescriptor texture2D(PixelFormat format, uint32_t width, uint32_t height, bool mipmapped);
};

// Number of mip levels of a full chain for a size (1 for 1 x 1).
uint32_t fullMipmapLevelCount(uint32_t width, uint32_t height);

class Texture : public Resource {
public:
    virtual TextureType textureType() const = 0;
    virtual PixelFormat pixelFormat() const = 0;
    virtual uint32_t width() const = 0;
    virtual uint32_t height() const = 0;
    virtual uint32_t mipmapLevelCount() const = 0;
    virtual uint32_t sampleCount() const = 0;
    virtual uint32_t usage() const = 0;
    // The device that made the texture.
    virtual std::shared_ptr<Device> device() const = 0;

    // Copies pixels into a region of one mip level and returns when they are in place (after the
    // GPU work queued before it). For uploads every frame, a BlitEncoder copy from a Buffer does
    // not wait. Not for multisampled textures. False when the region or level is out of range,
    // bytesPerRow is too small, or the copy fails. Safe from any thread, for instance to fill a
    // new texture on a worker.
    virtual bool replaceRegion(const Region& region, uint32_t mipmapLevel, const void* bytes,
                               std::size_t bytesPerRow) = 0;

    // Reads pixels back from a region of one mip level, after the GPU work queued before it
    // (wait for the command buffers that write the texture first). False on a bad region.
    virtual bool getBytes(void* bytes, std::size_t bytesPerRow, const Region& region, uint32_t mipmapLevel) const = 0;
};

}  // namespace snoozle::gpu
