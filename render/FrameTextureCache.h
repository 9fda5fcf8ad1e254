#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "gpu/Gpu.h"
#include "render/Frame.h"

namespace snoozle {

// Captured frames as GPU textures (BGRA8), uploaded once per new frame: the copy is encoded into
// the frame's command buffer, so the main thread never waits for the GPU. Where the device can
// read the frame's memory in place (the capture's page-aligned shared memory), the GPU copies
// from it directly; else the frame is copied into a staging buffer first.
// A frame seen again (same pixels) reuses its texture. Textures still read by command buffers in
// flight are never overwritten. The cache holds no frame's pixels once they are staged, so the
// capture can reuse its buffers. Main thread only.
class FrameTextureCache final {
public:
    explicit FrameTextureCache(std::shared_ptr<gpu::Device> device);

    // The texture of `frame`, encoding its upload into `command` when the frame is new (then
    // `uploaded` is set); null when the frame is empty, too large for the device or no texture can
    // be made.
    std::shared_ptr<gpu::Texture> texture(const Frame& frame, gpu::CommandBuffer& command, bool* uploaded = nullptr);

    // Drops every texture and the remembered frame.
    void flush();

    const std::shared_ptr<gpu::Device>& device() const { return device_; }
    std::size_t uploads() const { return uploads_; }
    std::size_t directUploads() const { return directUploads_; }  // copied by the GPU from the frame itself
    bool empty() const { return entries_.empty(); }

private:
    struct Entry {
        std::shared_ptr<gpu::Texture> texture;
        std::shared_ptr<gpu::Buffer> staging;  // only for frames the GPU cannot read in place
    };

    // The newest frame's identity, without keeping its pixels.
    std::weak_ptr<const std::uint8_t> newestPixels_;
    int newestWidth_ = 0, newestHeight_ = 0;

    std::shared_ptr<gpu::Device> device_;
    std::vector<Entry> entries_;
    int newest_ = -1;
    std::size_t uploads_ = 0;
    std::size_t directUploads_ = 0;
};

}  // namespace snoozle
