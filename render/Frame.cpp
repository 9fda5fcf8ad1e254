/*
 * Builds frames over shared pixel memory and reads single pixels from them. allocate() ends in the
 * checking constructor, so its frames meet the same rules as frames over a caller's pixels.
 */
#include "render/Frame.h"

#include <algorithm>
#include <stdexcept>

namespace snoozle {

Frame::Frame(std::shared_ptr<const std::uint8_t> pixels, int width, int height, std::size_t stride)
    : pixels_(std::move(pixels)), width_(width), height_(height), stride_(stride) {
    if (width < 0 || height < 0) throw std::invalid_argument("A frame cannot have a negative size.");
    if (width > 0 && height > 0) {
        if (!pixels_) throw std::invalid_argument("A frame needs pixels.");
        if (stride < static_cast<std::size_t>(width) * bytesPerPixel)
            throw std::invalid_argument("A frame's stride is shorter than its rows.");
    }
}

Frame Frame::allocate(int width, int height, std::uint8_t** writable) {
    if (width < 0 || height < 0) throw std::invalid_argument("A frame cannot have a negative size.");
    const std::size_t stride = static_cast<std::size_t>(width) * bytesPerPixel;
    // The trailing () zeroes the memory, and the minimum of one byte gives even an empty frame a
    // real pointer.
    std::shared_ptr<std::uint8_t[]> memory(new std::uint8_t[std::max<std::size_t>(stride * height, 1)]());
    if (writable) *writable = memory.get();
    // The aliasing pointer shares ownership with memory, so the array is freed with the last frame
    // copy.
    return Frame(std::shared_ptr<const std::uint8_t>(memory, memory.get()), width, height, stride);
}

std::uint32_t Frame::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) throw std::out_of_range("The pixel lies outside the frame.");
    const std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * bytesPerPixel;
    // Stored bytes 10, 20, 30, FF (hex; B, G, R, A) give 0xFF302010.
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

}  // namespace snoozle
