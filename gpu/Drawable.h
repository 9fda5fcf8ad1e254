#pragma once

#include <cstdint>
#include <memory>

#include "gpu/Device.h"
#include "gpu/Texture.h"

struct xcb_connection_t;

namespace snoozle::gpu {

// One image of a swapchain, ready to be drawn into and presented once
// (CommandBuffer::present). A drawable dropped without being presented is handed out again by
// the next nextDrawable(), since a swapchain image cannot be given back unpresented.
class Drawable {
public:
    virtual ~Drawable() = default;
    // BGRA8Unorm, the layer's drawable size; usable as a render target.
    virtual const std::shared_ptr<Texture>& texture() const = 0;
};

enum class PresentMode { Mailbox, Immediate, Fifo };

// A swapchain bound to one X11 window: mailbox, else immediate, else FIFO; BGRA8Unorm.
// Main thread only (or one thread at a time).
class SwapchainLayer {
public:
    virtual ~SwapchainLayer() = default;

    // Null when the device cannot present to the window (headless instance, no surface support,
    // no BGRA8 surface format). The connection must outlive the layer.
    static std::unique_ptr<SwapchainLayer> make(const std::shared_ptr<Device>& device, xcb_connection_t* connection,
                                                std::uint32_t window);

    // The size drawables are made at; a change rebuilds the swapchain at the next nextDrawable().
    virtual void setDrawableSize(std::uint32_t width, std::uint32_t height) = 0;
    virtual std::uint32_t drawableWidth() const = 0;
    virtual std::uint32_t drawableHeight() const = 0;

    // The next image to draw into, or null when none is free right now (never waits), the
    // swapchain cannot be made at this size, or the window is gone. An out-of-date or suboptimal
    // swapchain is rebuilt here.
    virtual std::shared_ptr<Drawable> nextDrawable() = 0;

    virtual PresentMode presentMode() const = 0;
    // Presents that failed since the layer was made (out of date, surface lost).
    virtual std::uint64_t failedPresents() const = 0;
};

}  // namespace snoozle::gpu
