#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace snoozle::platform {

// Captured pixels: BGRA, 8 bits a channel, rows top to bottom `stride` bytes apart. The memory
// is shared and never written again while any holder keeps `pixels`.
struct CapturedImage {
    std::shared_ptr<const std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;

    explicit operator bool() const { return pixels && width > 0 && height > 0; }
};

}  // namespace snoozle::platform
