#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace snoozle {

// One captured desktop picture: BGRA, 8 bits a channel, rows top to bottom `stride` bytes apart.
// The pixel memory is shared between copies and never written once the frame is handed out, so
// a frame can be read on any thread. Renderers upload a frame to a texture once; two frames are
// the same picture when they share pixels.
class Frame {
public:
    static constexpr int bytesPerPixel = 4;

    Frame() = default;
    // Throws std::invalid_argument for a negative size, a stride shorter than a row or missing
    // pixels.
    Frame(std::shared_ptr<const std::uint8_t> pixels, int width, int height, std::size_t stride);

    // A frame of new zeroed memory, and a pointer to write it before it is handed out.
    static Frame allocate(int width, int height, std::uint8_t** writable);

    bool empty() const { return !pixels_ || width_ == 0 || height_ == 0; }
    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t stride() const { return stride_; }
    const std::uint8_t* data() const { return pixels_.get(); }
    const std::uint8_t* row(int y) const { return pixels_.get() + static_cast<std::size_t>(y) * stride_; }
    const std::shared_ptr<const std::uint8_t>& pixels() const { return pixels_; }

    // The pixel at (x, y) as 0xAARRGGBB. Throws std::out_of_range outside the frame.
    std::uint32_t pixel(int x, int y) const;

    bool sharesPixels(const Frame& other) const { return pixels_ == other.pixels_; }

private:
    std::shared_ptr<const std::uint8_t> pixels_;
    int width_ = 0;
    int height_ = 0;
    std::size_t stride_ = 0;
};

}  // namespace snoozle
