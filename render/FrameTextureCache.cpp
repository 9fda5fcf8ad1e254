#include "render/FrameTextureCache.h"

#include <cstring>

namespace snoozle {

namespace {
// A frame being made counts among the three in flight, and a texture no frame in flight reads
// is reused, so three suffice.
constexpr std::size_t maxEntries = 3;
}

FrameTextureCache::FrameTextureCache(std::shared_ptr<gpu::Device> device) : device_(std::move(device)) {}

std::shared_ptr<gpu::Texture> FrameTextureCache::texture(const Frame& frame, gpu::CommandBuffer& command,
                                                         bool* uploaded) {
    if (uploaded) *uploaded = false;
    if (frame.empty()) return nullptr;
    // Same owner as the newest frame's pixels (compared even once those are gone).
    const auto& pixels = frame.pixels();
    const bool same = !newestPixels_.owner_before(pixels) && !pixels.owner_before(newestPixels_);
    if (newest_ >= 0 && same && newestWidth_ == frame.width() && newestHeight_ == frame.height())
        return entries_[newest_].texture;
    const auto width = static_cast<std::uint32_t>(frame.width());
    const auto height = static_cast<std::uint32_t>(frame.height());
    if (width > device_->maxTextureSize() || height > device_->maxTextureSize()) return nullptr;

    // An entry no command buffer holds any more (the layer keeps what it uses alive until done).
    const auto unused = [](const auto& held) { return !held || held.use_count() == 1; };
    int free = -1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (int(i) != newest_ && unused(entries_[i].texture) && unused(entries_[i].staging)) {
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
        entry.staging.reset();
        if (!entry.texture) {
            entry = Entry{};
            return nullptr;
        }
    }
    // The GPU copies straight from the frame's memory where it can read it (the capture's shared
    // memory); the buffer holds the frame until the copy is done. Else through a staging buffer.
    std::shared_ptr<gpu::Buffer> from;
    std::size_t fromRow = rowBytes;
    if (frame.stride() % Frame::bytesPerPixel == 0) {
        from = device_->makeBufferNoCopy(frame.data(), frame.stride() * (height - 1) + rowBytes,
                                         [held = frame.pixels()] {});
        fromRow = frame.stride();
    }
    if (from) {
        entry.staging.reset();
        ++directUploads_;
    } else {
        if (!entry.staging) entry.staging = device_->makeBuffer(rowBytes * height);
        if (!entry.staging) {
            entry = Entry{};
            return nullptr;
        }
        auto* out = static_cast<std::uint8_t*>(entry.staging->contents());
        if (frame.stride() == rowBytes) {
            std::memcpy(out, frame.data(), rowBytes * height);
        } else {
            for (std::uint32_t y = 0; y < height; ++y) std::memcpy(out + y * rowBytes, frame.row(int(y)), rowBytes);
        }
        from = entry.staging;
        fromRow = rowBytes;
    }
    auto blit = command.makeBlitCommandEncoder();
    if (!blit) return nullptr;
    blit->copyFromBuffer(from, 0, fromRow, entry.texture, gpu::Region{0, 0, width, height}, 0);
    blit->endEncoding();
    newestPixels_ = pixels;
    newestWidth_ = frame.width();
    newestHeight_ = frame.height();
    newest_ = free;
    ++uploads_;
    if (uploaded) *uploaded = true;
    return entry.texture;
}

void FrameTextureCache::flush() {
    entries_.clear();
    newest_ = -1;
    newestPixels_.reset();
}

}  // namespace snoozle
