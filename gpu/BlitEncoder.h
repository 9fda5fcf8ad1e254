#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "gpu/Buffer.h"
#include "gpu/Texture.h"
#include "gpu/Types.h"

namespace snoozle::gpu {

// Copies between buffers and textures inside a command buffer, ordered with its other passes:
// the asynchronous way to upload a frame or read a texture back (read the buffer's contents in a
// completed handler). Failures mark the command buffer failed.
class BlitEncoder {
public:
    virtual ~BlitEncoder() = default;

    virtual void setLabel(std::string label) = 0;
    // Rows of region.width pixels, bytesPerRow apart (a multiple of the pixel size), from buffer offset.
    virtual void copyFromBuffer(const std::shared_ptr<Buffer>& buffer, std::size_t offset, std::size_t bytesPerRow,
                                const std::shared_ptr<Texture>& texture, const Region& region, uint32_t mipmapLevel) = 0;
    virtual void copyFromTexture(const std::shared_ptr<Texture>& texture, const Region& region, uint32_t mipmapLevel,
                                 const std::shared_ptr<Buffer>& buffer, std::size_t offset, std::size_t bytesPerRow) = 0;
    // Level 0 of `source` into level 0 of `destination`: the same size, pixel format and one
    // sample each, else the command buffer fails.
    virtual void copyFromTexture(const std::shared_ptr<Texture>& source, const std::shared_ptr<Texture>& destination) = 0;
    // `sourceRegion` of level 0 of `source` into level 0 of `destination` at (destinationX,
    // destinationY): the same pixel format, one sample each, both regions inside their textures,
    // else the command buffer fails.
    virtual void copyFromTexture(const std::shared_ptr<Texture>& source, const Region& sourceRegion,
                                 const std::shared_ptr<Texture>& destination, uint32_t destinationX,
                                 uint32_t destinationY) = 0;
    // Fills levels 1 ... from level 0 with linear filtering.
    virtual void generateMipmaps(const std::shared_ptr<Texture>& texture) = 0;
    virtual void endEncoding() = 0;
};

}  // namespace snoozle::gpu
