#include "render/FrameTextureCache.h"

#include <cstring>

namespace snoozle {

namespace {
constexpr std::size_t maxEntries = 4;  // three frames in flight and the one being made
}

FrameTextureCache::FrameTextureCache(std::shared_ptr<gpu::Device> device) : device_(std::move(device)) {}

std::shared_ptr<gpu::Texture> FrameTextureCache::texture(const Frame& frame, gpu::CommandBuffer& command) {
    if (frame.empty()) return nullptr;
    if (newest_ >= 0 && entries_[newest_].frame.sharesPixels(frame) &&
        entries_[newest_].frame.width() == frame.width() && entries_[newest_].frame.height() == frame.height())
        return entries_[newest_].texture;
    const auto width = static_cast<std::uint32_t>(frame.width());
    const auto height = static_cast<std::uint32_t>(frame.height());
    if (width > device_->maxTextureSize() || height > device_->maxTextureSize()) return nullptr;

    // An entry no command buffer holds any more (the layer keeps what it uses alive until done).
    int free = -1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (int(i) != newest_ && entries_[i].texture.use_count() == 1 && entries_[i].staging.use_count() == 1) {
            free = int(i);
            break;
        }
    }
    if (free < 0) {
        if (entries_.size() >= maxEntries) return nullptr;
        entries_.emplace_back();
        free = int(entries_.size() - 1);
    }
    auto& entry = entries_[free];
    const std::size_t rowBytes = std::size_t(width) * Frame::bytesPerPixel;
    if (!entry.texture || entry.texture->width() != width || entry.texture->height() != height) {
        auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, width, height, false);
        descriptor.usage = gpu::TextureUsageShaderRead;
        entry.texture = device_->makeTexture(descriptor);
        entry.staging = device_->makeBuffer(rowBytes * height);
        if (!entry.texture || !entry.staging) {
            entry = Entry{};
            return nullptr;
        }
    }
    auto* out = static_cast<std::uint8_t*>(entry.staging->contents());
    if (frame.stride() == rowBytes) {
        std::memcpy(out, frame.data(), rowBytes * height);
    } else {
        for (std::uint32_t y = 0; y < height; ++y) std::memcpy(out + y * rowBytes, frame.row(int(y)), rowBytes);
    }
    auto blit = command.makeBlitCommandEncoder();
    if (!blit) return nullptr;
    blit->copyFromBuffer(entry.staging, 0, rowBytes, entry.texture, gpu::Region{0, 0, width, height}, 0);
    blit->endEncoding();
    entry.frame = frame;
    newest_ = free;
    ++uploads_;
    return entry.texture;
}

void FrameTextureCache::flush() {
    entries_.clear();
    newest_ = -1;
}

}  // namespace snoozle
