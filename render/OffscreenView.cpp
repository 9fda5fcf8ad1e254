#include "render/OffscreenView.h"

namespace snoozle {

OffscreenView::OffscreenView(std::shared_ptr<gpu::Device> device, std::uint32_t width, std::uint32_t height,
                             platform::TimerFactory timers)
    : FoldView(std::move(timers)),
      ring_(std::move(device), [this](const std::uint8_t* bgra, std::uint32_t w, std::uint32_t h, std::size_t stride) {
          // BGRA bytes are ARGB32 words on a little-endian machine; premultiplied as drawn.
          last_ = QImage(bgra, int(w), int(h), qsizetype(stride), QImage::Format_ARGB32_Premultiplied).copy();
          if (handler_) handler_(last_);
      }) {
    ring_.setSize(width, height);
}

}  // namespace snoozle
