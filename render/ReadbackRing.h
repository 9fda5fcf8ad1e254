#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "gpu/Gpu.h"
#include "render/FoldView.h"

namespace snoozle {

// Offscreen BGRA8 drawables whose pictures are read back without blocking: presenting one
// copies it into a buffer inside the frame's command buffer, and once the GPU is done the
// pixels are handed to `deliver`, on the main thread or on the GPU queue's completion thread
// (a ring destroyed before then delivers nothing; destroying it waits for a delivery under way).
// A slot is busy from currentDrawable() until its pixels were delivered or the drawable was
// dropped unpresented. Used from the main thread.
class ReadbackRing final {
public:
    enum class Delivery { mainThread, queueThread };

    // Top-to-bottom BGRA rows `stride` bytes apart; valid during the call only.
    using Deliver = std::function<void(const std::uint8_t* bgra, std::uint32_t width, std::uint32_t height,
                                       std::size_t stride)>;

    ReadbackRing(std::shared_ptr<gpu::Device> device, Deliver deliver, std::size_t entries = 4,
                 Delivery delivery = Delivery::mainThread);
    ~ReadbackRing();
    ReadbackRing(const ReadbackRing&) = delete;
    ReadbackRing& operator=(const ReadbackRing&) = delete;

    void setSize(std::uint32_t width, std::uint32_t height);
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

    // Null when every slot is busy or the textures cannot be made.
    std::shared_ptr<FoldView::Drawable> next();

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    std::uint32_t width_ = 1, height_ = 1;
};

}  // namespace snoozle
