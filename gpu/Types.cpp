/*
 * Answers questions about pixel formats (size, depth, name) and fills in two ready-made
 * descriptors. The format functions depend on nothing but their argument and share no state.
 * TextureDescriptor::texture2D takes the level count of a mipmapped texture from
 * fullMipmapLevelCount, which a device can also use as the upper bound when it checks a
 * descriptor.
 */
#include "gpu/Types.h"

#include <algorithm>

#include "gpu/Sampler.h"
#include "gpu/Texture.h"

namespace snoozle::gpu {

// The switch has no default, so compilers can warn when a new PixelFormat is left out. The return
// after it covers values outside the enum.
std::size_t bytesPerPixel(PixelFormat format) {
    switch (format) {
        case PixelFormat::Invalid: return 0;
        case PixelFormat::R8Unorm: return 1;
        case PixelFormat::R16Float: return 2;
        case PixelFormat::R32Float: return 4;
        case PixelFormat::RG16Float: return 4;
        case PixelFormat::RG32Float: return 8;
        case PixelFormat::RGBA8Unorm:
        case PixelFormat::RGBA8Unorm_sRGB:
        case PixelFormat::BGRA8Unorm:
        case PixelFormat::BGRA8Unorm_sRGB: return 4;
        case PixelFormat::RGBA16Float: return 8;
        case PixelFormat::RGBA32Float: return 16;
        case PixelFormat::Depth32Float: return 4;
    }
    return 0;
}

bool isDepthFormat(PixelFormat format) { return format == PixelFormat::Depth32Float; }

const char* pixelFormatName(PixelFormat format) {
    switch (format) {
        case PixelFormat::Invalid: return "Invalid";
        case PixelFormat::R8Unorm: return "R8Unorm";
        case PixelFormat::R16Float: return "R16Float";
        case PixelFormat::R32Float: return "R32Float";
        case PixelFormat::RG16Float: return "RG16Float";
        case PixelFormat::RG32Float: return "RG32Float";
        case PixelFormat::RGBA8Unorm: return "RGBA8Unorm";
        case PixelFormat::RGBA8Unorm_sRGB: return "RGBA8Unorm_sRGB";
        case PixelFormat::BGRA8Unorm: return "BGRA8Unorm";
        case PixelFormat::BGRA8Unorm_sRGB: return "BGRA8Unorm_sRGB";
        case PixelFormat::RGBA16Float: return "RGBA16Float";
        case PixelFormat::RGBA32Float: return "RGBA32Float";
        case PixelFormat::Depth32Float: return "Depth32Float";
    }
    return "Invalid";
}

// Halves the longer side, rounding down, until it reaches 1, and counts the full-size level too:
// 5x3 goes 5, 2, 1 and gives 3. A 0x0 size gives 1.
uint32_t fullMipmapLevelCount(uint32_t width, uint32_t height) {
    uint32_t size = std::max(width, height), levels = 1;
    while (size > 1) {
        size /= 2;
        ++levels;
    }
    return levels;
}

TextureDescriptor TextureDescriptor::texture2D(PixelFormat format, uint32_t width, uint32_t height, bool mipmapped) {
    TextureDescriptor descriptor;
    descriptor.pixelFormat = format;
    descriptor.width = width;
    descriptor.height = height;
    descriptor.mipmapLevelCount = mipmapped ? fullMipmapLevelCount(width, height) : 1;
    return descriptor;
}

// Sets just the two filters; the rest of the sampler comes from SamplerDescriptor's defaults.
SamplerDescriptor SamplerDescriptor::linearClamp() {
    SamplerDescriptor descriptor;
    descriptor.minFilter = SamplerFilter::Linear;
    descriptor.magFilter = SamplerFilter::Linear;
    return descriptor;
}

}  // namespace snoozle::gpu
