#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "gpu/Device.h"
#include "gpu/Texture.h"

namespace snoozle::gpu {

// Loads textures from PNG and JPEG images (through Qt) and from KTX 1 files.
//
// PNG and JPEG images become RGBA8 textures, top row first. A KTX file keeps its own format
// (RGBA8, SRGB8_ALPHA8 or RGBA16F) and its stored mip levels; its rows are uploaded as stored,
// unless `originTopLeft` is set and its orientation says the bottom row comes first, when they
// are flipped. The image size is read first: a size over the device's limit is refused before
// any pixel is decoded.
class TextureLoader {
public:
    struct Options {
        bool sRGB = false;             // PNG and JPEG: RGBA8Unorm_sRGB instead of RGBA8Unorm
        bool generateMipmaps = false;  // the full chain, unless a KTX file stores its own levels
        bool originTopLeft = false;    // flip KTX files stored bottom row first
        uint32_t usage = TextureUsageShaderRead;
    };

    explicit TextureLoader(std::shared_ptr<Device> device);

    // Throw Error naming the file (or `name`) and the reason.
    std::shared_ptr<Texture> load(const std::filesystem::path& file, const Options& options) const;
    std::shared_ptr<Texture> load(std::span<const std::byte> encoded, const Options& options,
                                  const std::string& name) const;

    // Null when the file cannot be read or decoded or the texture cannot be made.
    std::shared_ptr<Texture> newTexture(const std::filesystem::path& file, const Options& options) const;
    std::shared_ptr<Texture> newTexture(std::span<const std::byte> encoded, const Options& options) const;

private:
    std::shared_ptr<Device> device_;
};

}  // namespace snoozle::gpu
