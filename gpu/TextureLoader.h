#pragma once

#include <filesystem>
#include <memory>
#include <span>

#include "gpu/Device.h"
#include "gpu/Texture.h"

namespace snoozle::gpu {

// Loads PNG and JPEG images (through QImage) into RGBA8 textures, origin top-left.
class TextureLoader {
public:
    struct Options {
        bool sRGB = false;              // RGBA8Unorm_sRGB instead of RGBA8Unorm
        bool generateMipmaps = false;   // the full chain, each level a smooth downscale of the image
        uint32_t usage = TextureUsageShaderRead;
    };

    explicit TextureLoader(std::shared_ptr<Device> device);

    // Null when the file cannot be read or decoded or the texture cannot be made.
    std::shared_ptr<Texture> newTexture(const std::filesystem::path& file, const Options& options) const;
    std::shared_ptr<Texture> newTexture(std::span<const std::byte> encoded, const Options& options) const;

private:
    std::shared_ptr<Device> device_;
};

}  // namespace snoozle::gpu
