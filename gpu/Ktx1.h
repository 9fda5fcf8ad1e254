#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gpu/Types.h"

namespace snoozle::gpu {

// A KTX 1.1 file of one uncompressed 2D texture: RGBA8, SRGB8_ALPHA8 or RGBA16F, little-endian.
// Compressed formats, cube maps, arrays, 1D and 3D textures are refused.
struct Ktx1 {
    static constexpr std::size_t headerBytes = 64;

    PixelFormat pixelFormat = PixelFormat::Invalid;
    uint32_t width = 0;
    uint32_t height = 0;
    // "KTXorientation" says T=u: rows are stored bottom row first.
    bool bottomUp = false;
    // The stored mip levels, level 0 first, each exactly its size; views into the bytes parsed.
    std::vector<std::span<const uint8_t>> levels;

    // Starts with the KTX 1.1 identifier.
    static bool matches(std::span<const uint8_t> bytes);
    // Throws Error with the reason. A size over `maxSide` is refused before the levels are read.
    static Ktx1 parse(std::span<const uint8_t> bytes, uint32_t maxSide);
};

}  // namespace snoozle::gpu
