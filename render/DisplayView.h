#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "gpu/Drawable.h"
#include "render/FoldView.h"
#include "render/ReadbackRing.h"

namespace snoozle::platform {
class XConnection;
class ShmSegment;
}  // namespace snoozle::platform

namespace snoozle {

// The display-linked view: an X11 window of its own, on an xcb connection of ours shared by all
// views of the display (so its requests never interleave with Qt's), paced by a 60 Hz precise timer while not paused. Frames reach the
// window through a Vulkan swapchain (acquired without waiting, presented on the GPU queue's own
// thread) or, where that cannot show anything (a 32-bit ARGB window on Mesa, no surface support),
// through the CPU path: the frame is read back without blocking and put into the window with
// MIT-SHM on the GPU queue's completion thread. The main thread never waits for either.
class DisplayView final : public FoldView {
public:
    enum class PresentPath { Automatic, Swapchain, Cpu };

    struct Options {
        int x = 0;
        int y = 0;
        std::uint32_t width = 1;
        std::uint32_t height = 1;
        bool argb = false;     // a 32-bit visual, so transparent pixels show the desktop under a compositor
        bool overlay = false;  // override-redirect and click-through (an empty input region)
        PresentPath path = PresentPath::Automatic;
        const char* display = nullptr;  // DISPLAY when none
    };

    // Makes the window (unmapped, registered as our own). Throws platform::X11Error when the
    // display or the window cannot be made, RendererError when no present path can serve it.
    DisplayView(std::shared_ptr<gpu::Device> device, const Options& options, platform::TimerFactory timers = {});
    ~DisplayView() override;

    std::shared_ptr<Drawable> currentDrawable() override;
    std::uint32_t drawableWidth() const override { return width_; }
    std::uint32_t drawableHeight() const override { return height_; }
    // Resizes the window and its drawables; frames read back at the old size are dropped.
    void setDrawableSize(std::uint32_t width, std::uint32_t height);

    void show();
    void hide();

    // Swapchain or Cpu: the path chosen.
    PresentPath path() const { return path_; }
    std::uint8_t depth() const { return depth_; }
    xcb_window_t window() const { return window_; }
    xcb_connection_t* connection() const;
    // Frames put into the window by the CPU path.
    std::uint64_t cpuPresents() const { return cpuPresents_.load(); }

private:
    void putImage(const std::uint8_t* bgra, std::uint32_t width, std::uint32_t height, std::size_t stride);

    platform::XConnection* x_;  // shared by the views of one display, never closed
    xcb_window_t window_ = 0;
    xcb_colormap_t colormap_ = 0;
    xcb_gcontext_t gc_ = 0;
    std::uint8_t depth_ = 24;
    std::mutex putMutex_;  // the size and the shared memory, between the main and the completion thread
    std::uint32_t width_, height_;
    PresentPath path_ = PresentPath::Swapchain;
    std::unique_ptr<gpu::SwapchainLayer> swapchain_;
    std::unique_ptr<ReadbackRing> readback_;
    std::unique_ptr<platform::ShmSegment> shm_;
    std::atomic<std::uint64_t> cpuPresents_{0};
};

}  // namespace snoozle
