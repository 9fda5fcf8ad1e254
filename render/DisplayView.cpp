/*
 * Puts rendered frames into an X11 window by one of two routes, fixed in the constructor: a Vulkan
 * swapchain, or a readback ring whose callback copies the pixels into shared memory for the X
 * server. currentDrawable() hands out the next target of whichever route exists. The main thread
 * resizes while the completion thread puts images, so putMutex_ guards the size and the shared
 * segment, and a frame whose size no longer matches is dropped. Teardown runs from the frame
 * sources down to the window they draw into, and leaves the shared connection open.
 */
#include "render/DisplayView.h"

#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <cstring>
#include <map>
#include <string>

#include "platform/x11/OwnWindows.h"
#include "platform/x11/ShmSegment.h"
#include "platform/x11/XConnection.h"
#include "render/RendererError.h"

namespace snoozle {

namespace {

// Fits a swapchain image to the FoldView::Drawable interface; the shared pointer keeps the image
// alive as long as the wrapper.
class SwapchainDrawable final : public FoldView::Drawable {
public:
    explicit SwapchainDrawable(std::shared_ptr<gpu::Drawable> drawable) : drawable_(std::move(drawable)) {}
    const std::shared_ptr<gpu::Texture>& texture() const override { return drawable_->texture(); }
    void present(gpu::CommandBuffer& command) override { command.present(drawable_); }

private:
    std::shared_ptr<gpu::Drawable> drawable_;
};

// One connection per display for every view, kept open for the process: Mesa's X11 presentation
// keeps state per connection beyond the swapchain, and a connection closed and reopened (same
// descriptor, same address) breaks the next one's handshake.
platform::XConnection& viewConnection(const char* display) {
    static std::map<std::string, platform::XConnection*> connections;
    const std::string key = display ? display : "";
    auto& connection = connections[key];
    // If the constructor throws, the entry stays null and the next call for that display tries
    // again.
    if (!connection) connection = new platform::XConnection(display);
    return *connection;
}

// Takes the first TrueColor visual of depth 32. Zero is no valid visual id, so it stands for none.
xcb_visualid_t argbVisual(xcb_screen_t* screen) {
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
        if (depths.data->depth != 32) continue;
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
            if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) return visuals.data->visual_id;
        }
    }
    return 0;
}

}  // namespace

DisplayView::DisplayView(std::shared_ptr<gpu::Device> device, const Options& options, platform::TimerFactory timers)
    : FoldView(std::move(timers)),
      x_(&viewConnection(options.display)),
      width_(std::max<std::uint32_t>(1, options.width)),
      height_(std::max<std::uint32_t>(1, options.height)) {
    if (!device) throw RendererError::unavailable();
    auto* c = x_->get();
    auto* screen = x_->screen();
    xcb_visualid_t visual = screen->root_visual;
    depth_ = screen->root_depth;
    if (options.argb) {
        visual = argbVisual(screen);
        if (!visual) throw platform::X11Error("The X server offers no 32-bit visual");
        depth_ = 32;
        colormap_ = xcb_generate_id(c);
        // A window whose visual differs from its parent's needs a colormap made for that visual
        // and an explicit border pixel; without them the server answers BadMatch.
        xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap_, screen->root, visual);
    }
    window_ = xcb_generate_id(c);
    // An opaque overlay has no background, so the desktop stays in view until the first frame
    // arrives instead of flashing black; other windows start transparent black.
    const bool keepScreen = options.overlay && !options.argb;
    // X reads the values in ascending order of their mask bits, so override-redirect has to go
    // between the border and the event mask, and the colormap last. An ARGB overlay fills all five
    // slots: 0, 0, 1, the event mask, the colormap.
    std::uint32_t mask = (keepScreen ? XCB_CW_BACK_PIXMAP : XCB_CW_BACK_PIXEL) | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK;
    std::uint32_t values[5];
    int n = 0;
    values[n++] = keepScreen ? std::uint32_t(XCB_BACK_PIXMAP_NONE) : 0u;
    values[n++] = 0;
    if (options.overlay) {
        mask |= XCB_CW_OVERRIDE_REDIRECT;
        values[n++] = 1;
    }
    values[n++] = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    if (colormap_) {
        mask |= XCB_CW_COLORMAP;
        values[n++] = colormap_;
    }
    auto cookie = xcb_create_window_checked(c, depth_, window_, screen->root, std::int16_t(options.x),
                                            std::int16_t(options.y), std::uint16_t(width_), std::uint16_t(height_), 0,
                                            XCB_WINDOW_CLASS_INPUT_OUTPUT, visual, mask, values);
    if (auto* error = xcb_request_check(c, cookie)) {
        std::free(error);
        window_ = 0;
        throw platform::X11Error("The window cannot be made");
    }
    if (options.overlay && x_->hasExtension(&xcb_xfixes_id)) {
        // Clicks go through to the windows below.
        platform::XReply<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
        // With zero rectangles as its input shape, no pixel of the window takes the pointer. The
        // server copies the region into the window, so it can be destroyed at once.
        const xcb_xfixes_region_t region = xcb_generate_id(c);
        xcb_xfixes_create_region(c, region, 0, nullptr);
        xcb_xfixes_set_window_shape_region(c, window_, XCB_SHAPE_SK_INPUT, 0, 0, region);
        xcb_xfixes_destroy_region(c, region);
    }
    gc_ = xcb_generate_id(c);
    xcb_create_gc(c, gc_, window_, 0, nullptr);
    platform::registerOwnWindow(window_);
    xcb_flush(c);

    // Vulkan on this Mesa shows nothing in a 32-bit window: those take the CPU path.
    if (options.path != PresentPath::Cpu && !(options.path == PresentPath::Automatic && depth_ == 32)) {
        // A null result lets the automatic choice fall through to the CPU path, while an explicit
        // Swapchain request, which is tried even at depth 32, throws below.
        swapchain_ = gpu::SwapchainLayer::make(device, c, window_);
        if (swapchain_) swapchain_->setDrawableSize(width_, height_);
    }
    if (swapchain_) {
        path_ = PresentPath::Swapchain;
    } else if (options.path == PresentPath::Swapchain) {
        throw RendererError::unavailable();
    } else {
        path_ = PresentPath::Cpu;
        if (!x_->hasExtension(&xcb_shm_id)) throw RendererError::unavailable();
        // The copy into shared memory and the put run on the GPU queue's completion thread.
        readback_ = std::make_unique<ReadbackRing>(
            device,
            [this](const std::uint8_t* bgra, std::uint32_t w, std::uint32_t h, std::size_t stride) {
                putImage(bgra, w, h, stride);
            },
            4, ReadbackRing::Delivery::queueThread);
        readback_->setSize(width_, height_);
    }
}

DisplayView::~DisplayView() {
    setPaused(true);
    swapchain_.reset();
    // The ring's callback uses shm_, gc_ and window_, so the ring goes before them.
    readback_.reset();
    shm_.reset();
    auto* c = x_->get();
    if (window_) {
        platform::unregisterOwnWindow(window_);
        xcb_destroy_window(c, window_);
    }
    if (gc_) xcb_free_gc(c, gc_);
    if (colormap_) xcb_free_colormap(c, colormap_);
    xcb_flush(c);
}

xcb_connection_t* DisplayView::connection() const { return x_->get(); }

std::shared_ptr<FoldView::Drawable> DisplayView::currentDrawable() {
    if (readback_) return readback_->next();
    if (!swapchain_) return nullptr;
    auto drawable = swapchain_->nextDrawable();
    if (!drawable) return nullptr;
    return std::make_shared<SwapchainDrawable>(std::move(drawable));
}

void DisplayView::setDrawableSize(std::uint32_t width, std::uint32_t height) {
    width = std::max<std::uint32_t>(1, width);
    height = std::max<std::uint32_t>(1, height);
    if (width == width_ && height == height_) return;
    {
        // putImage() reads the size on the completion thread; under one lock it cannot see a new
        // width with an old height.
        std::lock_guard lock(putMutex_);
        width_ = width;
        height_ = height;
    }
    const std::uint32_t size[] = {width, height};
    xcb_configure_window(x_->get(), window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(x_->get());
    if (swapchain_) swapchain_->setDrawableSize(width, height);
    if (readback_) readback_->setSize(width, height);
}

void DisplayView::show() {
    xcb_map_window(x_->get(), window_);
    x_->sync();
}

void DisplayView::hide() {
    xcb_unmap_window(x_->get(), window_);
    xcb_flush(x_->get());
}

void DisplayView::putImage(const std::uint8_t* bgra, std::uint32_t width, std::uint32_t height, std::size_t stride) {
    std::lock_guard lock(putMutex_);
    if (width != width_ || height != height_) return;  // read back before a resize
    const std::size_t bytes = std::size_t(width) * height * 4;
    try {
        // The segment grows but does not shrink. One made for 1920x1080 holds 8,294,400 bytes, so
        // after a resize to 1280x720, which needs 3,686,400, it is used again.
        if (!shm_ || shm_->size() < bytes) {
            shm_.reset();
            shm_ = std::make_unique<platform::ShmSegment>(*x_, bytes);
        }
    } catch (const platform::X11Error&) {
        // This frame is lost, but shm_ is null by now, so the next frame tries to allocate again.
        return;
    }
    const std::size_t row = std::size_t(width) * 4;
    // The put below describes rows of exactly width * 4 bytes. Padded source rows are therefore
    // copied one at a time, leaving their padding behind.
    if (stride == row) {
        std::memcpy(shm_->data(), bgra, bytes);
    } else {
        for (std::uint32_t y = 0; y < height; ++y) std::memcpy(shm_->data() + y * row, bgra + y * stride, row);
    }
    auto* c = x_->get();
    // Checked, so the segment is not rewritten before the server has read it.
    auto cookie = xcb_shm_put_image_checked(c, window_, gc_, std::uint16_t(width), std::uint16_t(height), 0, 0,
                                            std::uint16_t(width), std::uint16_t(height), 0, 0, depth_,
                                            XCB_IMAGE_FORMAT_Z_PIXMAP, 0, shm_->id(), 0);
    // The check waits for the server's answer; a refused put is dropped without being counted.
    if (auto* error = xcb_request_check(c, cookie)) {
        std::free(error);
        return;
    }
    ++cpuPresents_;
}

}  // namespace snoozle
