// Shows rendered frames in an XCB window through a Vulkan swapchain without making the main thread
// wait for a present. make() checks the device and surface and builds a layer, whose
// nextDrawable() hands out swapchain images as drawables. For each frame, presentSubmit() supplies
// the semaphores and layout command buffers, then presentDrawable() queues the image and tries to
// acquire another ahead of time. Both threads share a SwapchainState, guarded by its mutex, with a
// second lock just for the ready queue. A size change or failed present only sets outOfDate; the
// following nextDrawable() retires that swapchain and builds a new one.
#define VK_USE_PLATFORM_XCB_KHR 1
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

#include "gpu/Drawable.h"
#include "gpu/vulkan/VulkanBackend.h"

namespace snoozle::gpu {

namespace vk {

namespace {

// One swapchain and what its images need; shared by the drawables handed out from it.
struct SwapchainState {
    std::shared_ptr<VulkanDevice> device;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkExtent2D extent{};
    std::vector<std::shared_ptr<Texture>> textures;
    std::vector<VkSemaphore> acquired;  // per image: the semaphore its last acquire signalled
    std::vector<VkSemaphore> rendered;  // per image: signalled when its frame is drawn
    // Unsignalled semaphore for the next acquire. The image index is known only after the call, so
    // there is one semaphore more than there are images, and it is swapped into the slot of the
    // image that came back.
    VkSemaphore spare = VK_NULL_HANDLE;
    VkCommandPool pool = VK_NULL_HANDLE;
    // Recorded once per image in build() and submitted again for each frame; destroying the pool
    // frees them.
    std::vector<VkCommandBuffer> before, after;
    std::atomic<bool> outOfDate{false};
    // Points into the layer that built this state. The layer destroys its swapchains before it
    // goes, and presentDrawable() returns early without a swapchain, so the pointer is not
    // followed after that.
    std::atomic<std::uint64_t>* failures = nullptr;
    // Images the queue thread acquired after a present, for the main thread to take without
    // touching the window system (an acquire may wait for the server to finish an earlier copy).
    std::mutex readyMutex;
    std::deque<uint32_t> ready;

    // Queue thread, holding `mutex`: acquires one image ahead when none is waiting.
    void acquireAhead() {
        if (!swapchain) return;
        {
            // Held just long enough to look at the queue, never across a Vulkan call, so the main
            // thread can take a ready image while a present is running.
            std::lock_guard lock(readyMutex);
            if (!ready.empty()) return;
        }
        uint32_t index = 0;
        // A timeout of 0 makes this a poll: with no image free it returns VK_NOT_READY, nothing is
        // queued, and nextDrawable() acquires for itself later.
        const VkResult result = vkAcquireNextImageKHR(device->device, swapchain, 0, spare, VK_NULL_HANDLE, &index);
        if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR) {
            if (result == VK_ERROR_OUT_OF_DATE_KHR) outOfDate = true;
            return;
        }
        // With acquired {A, B, C} and spare D, an acquire returning index 1 leaves {A, D, C} and
        // spare B. D is the one this acquire signals, so the frame drawn to image 1 must wait on
        // it.
        std::swap(spare, acquired[index]);
        // A suboptimal acquire still hands over an image, so the index is queued like any other
        // while the flag asks for a rebuild.
        if (result == VK_SUBOPTIMAL_KHR) outOfDate = true;
        std::lock_guard lock(readyMutex);
        ready.push_back(index);
    }

    ~SwapchainState() { destroy(); }

    // Also called by the layer going away while command buffers still hold the state: the
    // swapchain must go before its surface and window. Frames committed but not yet presented are
    // finished first; presents coming later find no swapchain and are skipped.
    void destroy() {
        {
            // Released again before the wait below: presentDrawable() needs this mutex, so holding
            // it while waiting for queued presents to finish would deadlock.
            std::lock_guard lock(mutex);
            // Makes repeated calls harmless. The layer may reach the same state through several
            // drawables, and the destructor calls this once more.
            if (!swapchain && !pool && !spare && acquired.empty()) return;
        }
        device->waitQueueIdle();
        std::lock_guard lock(mutex);
        VkDevice handle = device->device;
        // The textures wrap images owned by the swapchain, so these references are dropped before
        // it is destroyed.
        textures.clear();
        for (auto semaphore : acquired) vkDestroySemaphore(handle, semaphore, nullptr);
        for (auto semaphore : rendered) vkDestroySemaphore(handle, semaphore, nullptr);
        if (spare) vkDestroySemaphore(handle, spare, nullptr);
        if (pool) vkDestroyCommandPool(handle, pool, nullptr);
        if (swapchain) vkDestroySwapchainKHR(handle, swapchain, nullptr);
        acquired.clear();
        rendered.clear();
        spare = VK_NULL_HANDLE;
        pool = VK_NULL_HANDLE;
        // The null handle is what presentSubmit(), presentDrawable() and acquireAhead() test,
        // under the mutex, to learn that the state has been torn down.
        swapchain = VK_NULL_HANDLE;
    }

    // Guards the swapchain between the main thread (acquire, rebuild) and the queue threads
    // (submit, present), as Vulkan asks.
    std::mutex mutex;
};

// One acquired image. It shares ownership of its state, so a retired swapchain lives on until the
// last drawable from it is released, unless the layer destroys it first.
class VulkanDrawable final : public Drawable {
public:
    VulkanDrawable(std::shared_ptr<SwapchainState> state, uint32_t index)
        : state(std::move(state)), index(index) {}
    // The reference points into the state's vector, so it holds only until destroy() clears the
    // textures.
    const std::shared_ptr<Texture>& texture() const override { return state->textures[index]; }

    std::shared_ptr<SwapchainState> state;
    uint32_t index;
    // Set by presentSubmit() and read by nextDrawable(), sweep() and retire(). It separates an
    // image that can still be drawn from one already committed to a present.
    std::atomic<bool> submitted{false};
};

// With no type structure chained, this is a binary semaphore, the kind that swapchain acquire and
// present require.
VkSemaphore makeSemaphore(VkDevice device) {
    VkSemaphoreCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkSemaphore semaphore = VK_NULL_HANDLE;
    vkCreateSemaphore(device, &info, nullptr, &semaphore);
    return semaphore;
}

// Records a whole command buffer holding a single layout change, so that it can be submitted
// around a frame's own commands without recording anything per frame.
void recordTransition(VkCommandBuffer commands, VkImage image, VkImageLayout from, VkImageLayout to) {
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    // Lets the same recording be submitted again while an earlier submission of it is still
    // pending.
    begin.flags = VK_COMMAND_BUFFER_USAGE_SIMULTANEOUS_USE_BIT;
    vkBeginCommandBuffer(commands, &begin);
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    // Coming from UNDEFINED discards the old pixels, so there is no earlier write to make
    // available. It also means a frame cannot build on what the image showed before.
    barrier.srcAccessMask = from == VK_IMAGE_LAYOUT_UNDEFINED ? 0 : VK_ACCESS_MEMORY_WRITE_BIT;
    // The presentation engine does its own visibility work, so a transition to the present layout
    // needs no destination access.
    barrier.dstAccessMask = to == VK_IMAGE_LAYOUT_PRESENT_SRC_KHR ? 0 : VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &barrier);
    vkEndCommandBuffer(commands);
}

// Owns the surface and every swapchain made for it. A state starts as current_, moves to retired_
// when it is replaced, and is freed once no drawable refers to it.
class VulkanSwapchainLayer final : public SwapchainLayer {
public:
    VulkanSwapchainLayer(std::shared_ptr<VulkanDevice> device, VkSurfaceKHR surface, PresentMode mode,
                         VkPresentModeKHR vkMode)
        : device_(std::move(device)), surface_(surface), mode_(mode), vkMode_(vkMode) {}

    ~VulkanSwapchainLayer() override {
        device_->waitQueueIdle();
        // States are destroyed explicitly, since command buffers may still hold drawables that
        // would otherwise keep a swapchain alive past its surface. A state reached twice is
        // skipped the second time.
        for (const auto& drawable : handedOut_) drawable->state->destroy();
        if (current_) current_->destroy();
        for (const auto& state : retired_) state->destroy();
        handedOut_.clear();
        current_.reset();
        retired_.clear();
        if (old_) old_->destroy();
        old_.reset();
        // Comes last, because Vulkan requires all swapchains of a surface to be destroyed before
        // the surface itself.
        vkDestroySurfaceKHR(device_->instance->handle, surface_, nullptr);
    }

    void setDrawableSize(std::uint32_t width, std::uint32_t height) override {
        if (width == width_ && height == height_) return;
        width_ = width;
        height_ = height;
        // The rebuild waits for nextDrawable(), so several size changes between two frames cost
        // one new swapchain.
        if (current_) current_->outOfDate = true;
    }
    // Reports the extent really built, which can differ from the requested one after build() has
    // followed or clamped to the surface's limits. The requested size is returned while there is
    // no swapchain.
    std::uint32_t drawableWidth() const override { return current_ ? current_->extent.width : width_; }
    std::uint32_t drawableHeight() const override { return current_ ? current_->extent.height : height_; }
    PresentMode presentMode() const override { return mode_; }
    std::uint64_t failedPresents() const override { return failures_.load(); }

    // Tries the cheapest source first: an unused drawable, then an image acquired ahead, then a
    // polling acquire. A null result is ordinary and means there is nothing to draw to right now,
    // so the caller should skip the frame.
    std::shared_ptr<Drawable> nextDrawable() override {
        sweep();
        if (current_ && current_->outOfDate) retire();
        if (!current_ && !build()) return nullptr;
        // An image acquired earlier and never presented is the next one to draw.
        bool inFlight = false;
        for (const auto& drawable : handedOut_) {
            if (drawable->state != current_) continue;
            // A count of 1 means only handedOut_ still holds it: the caller dropped it without
            // presenting. Its image is still acquired and its semaphore still unused, so it can be
            // handed out again.
            if (!drawable->submitted && drawable.use_count() == 1) return drawable;
            if (drawable.use_count() > 1) inFlight = true;
        }
        {
            std::lock_guard lock(current_->readyMutex);
            if (!current_->ready.empty()) {
                const uint32_t index = current_->ready.front();
                current_->ready.pop_front();
                auto drawable = std::make_shared<VulkanDrawable>(current_, index);
                handedOut_.push_back(drawable);
                return drawable;
            }
        }
        // Frames on their way to the window: the queue thread acquires the next image after their
        // present; until then there is none to draw.
        if (inFlight) return nullptr;
        // The second attempt is for a swapchain found out of date during the first. If the new one
        // is out of date too, it is replaced once more and left for the next call.
        for (int attempt = 0; attempt < 2; ++attempt) {
            uint32_t index = 0;
            VkResult result;
            {
                // A present running on the queue thread holds the swapchain: skip this frame
                // rather than wait for it.
                std::unique_lock lock(current_->mutex, std::try_to_lock);
                if (!lock) return nullptr;
                result = vkAcquireNextImageKHR(device_->device, current_->swapchain, 0, current_->spare,
                                               VK_NULL_HANDLE, &index);
                if (result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR) {
                    std::swap(current_->spare, current_->acquired[index]);
                    if (result == VK_SUBOPTIMAL_KHR) current_->outOfDate = true;
                    auto drawable = std::make_shared<VulkanDrawable>(current_, index);
                    handedOut_.push_back(drawable);
                    return drawable;
                }
            }
            if (result != VK_ERROR_OUT_OF_DATE_KHR) return nullptr;  // none free now, or the surface is gone
            // The lock above must already be released here: retire() turns this state into old_,
            // and build() locks that same mutex.
            retire();
            if (!build()) return nullptr;
        }
        return nullptr;
    }

private:
    // Frees what nobody else holds. Drawables go first because each one holds a reference to its
    // state, so a retired swapchain can lose its last user and be freed in the same pass.
    void sweep() {
        std::erase_if(handedOut_, [](const std::shared_ptr<VulkanDrawable>& drawable) {
            return drawable->submitted && drawable.use_count() == 1;
        });
        std::erase_if(retired_, [](const std::shared_ptr<SwapchainState>& state) { return state.use_count() == 1; });
    }

    void retire() {
        if (!current_) return;
        // Unpresented images of the old swapchain cannot be drawn any more.
        std::erase_if(handedOut_, [&](const std::shared_ptr<VulkanDrawable>& drawable) {
            // Submitted drawables that a command buffer still holds stay listed until a later
            // sweep().
            return drawable->state == current_ && (!drawable->submitted || drawable.use_count() == 1);
        });
        // This second reference keeps the count above 1, so the sweep() below cannot free the
        // swapchain before build() passes it on as oldSwapchain.
        old_ = current_;
        retired_.push_back(std::move(current_));
        current_.reset();
        sweep();
    }

    // Must be called with current_ empty, and fills it only when everything has succeeded. On an
    // early return the local state's destructor frees whatever was already made.
    bool build() {
        VkSurfaceCapabilitiesKHR caps{};
        if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device_->physical, surface_, &caps) != VK_SUCCESS) return false;
        VkExtent2D extent = caps.currentExtent;
        // Vulkan uses this value to say that the swapchain decides the size; otherwise the
        // surface's own extent wins over width_ and height_.
        if (extent.width == 0xFFFFFFFFu) extent = {width_, height_};
        extent.width = std::clamp(extent.width, caps.minImageExtent.width, caps.maxImageExtent.width);
        extent.height = std::clamp(extent.height, caps.minImageExtent.height, caps.maxImageExtent.height);
        // No swapchain can have an empty extent. Returning false here keeps old_, so a later call
        // can try again once the window has a size.
        if (extent.width == 0 || extent.height == 0) return false;
        // One image above the minimum, and at least three: a minimum of 2 gives 3, a minimum of 3
        // gives 4. A maximum of 0 means no limit, so it must not be used to cap the count.
        uint32_t count = std::max(caps.minImageCount + 1, 3u);
        if (caps.maxImageCount) count = std::min(count, caps.maxImageCount);
        VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
        for (auto candidate : {VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR,
                               VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR}) {
            // There is no break, so the last supported candidate wins: opaque whenever it is
            // offered, then inherit, then pre-multiplied.
            if (caps.supportedCompositeAlpha & candidate) alpha = candidate;
        }
        const VkImageUsageFlags usage =
            (VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT) &
            caps.supportedUsageFlags;
        // The transfer usages are dropped quietly when unsupported, but without attachment usage
        // nothing could be rendered to the images.
        if (!(usage & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT)) return false;

        auto state = std::make_shared<SwapchainState>();
        state->device = device_;
        state->failures = &failures_;
        state->extent = extent;
        VkSwapchainCreateInfoKHR info{};
        info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
        info.surface = surface_;
        info.minImageCount = count;
        info.imageFormat = VK_FORMAT_B8G8R8A8_UNORM;
        info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
        info.imageExtent = extent;
        info.imageArrayLayers = 1;
        info.imageUsage = usage;
        info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
        info.preTransform = caps.currentTransform;
        info.compositeAlpha = alpha;
        info.presentMode = vkMode_;
        info.clipped = VK_TRUE;
        VkDevice handle = device_->device;
        VkResult made;
        if (old_) {
            // Vulkan wants oldSwapchain externally synchronized, and a queue thread may be
            // presenting one of its last frames.
            std::lock_guard lock(old_->mutex);
            info.oldSwapchain = old_->swapchain;
            made = vkCreateSwapchainKHR(handle, &info, nullptr, &state->swapchain);
        } else {
            made = vkCreateSwapchainKHR(handle, &info, nullptr, &state->swapchain);
        }
        // Creation retires the old swapchain even when it fails, so it must not be offered twice.
        // Its entry in retired_ keeps it alive for drawables still in flight.
        old_.reset();
        if (made != VK_SUCCESS) {
            state->swapchain = VK_NULL_HANDLE;
            return false;
        }
        // The driver may create more images than were asked for, so the per-image arrays below
        // follow this number and not count.
        uint32_t imageCount = 0;
        vkGetSwapchainImagesKHR(handle, state->swapchain, &imageCount, nullptr);
        std::vector<VkImage> images(imageCount);
        vkGetSwapchainImagesKHR(handle, state->swapchain, &imageCount, images.data());

        VkCommandPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        poolInfo.queueFamilyIndex = device_->queueFamily;
        if (vkCreateCommandPool(handle, &poolInfo, nullptr, &state->pool) != VK_SUCCESS) {
            state->pool = VK_NULL_HANDLE;
            return false;
        }
        state->before.resize(imageCount);
        state->after.resize(imageCount);
        VkCommandBufferAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocate.commandPool = state->pool;
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = imageCount;
        if (vkAllocateCommandBuffers(handle, &allocate, state->before.data()) != VK_SUCCESS ||
            vkAllocateCommandBuffers(handle, &allocate, state->after.data()) != VK_SUCCESS)
            return false;

        TextureDescriptor descriptor =
            TextureDescriptor::texture2D(PixelFormat::BGRA8Unorm, extent.width, extent.height, false);
        descriptor.usage = TextureUsageRenderTarget;
        for (uint32_t i = 0; i < imageCount; ++i) {
            auto texture = std::make_shared<VulkanTexture>();
            texture->keepAlive = device_;
            texture->owner = device_.get();
            texture->handle = handle;
            texture->descriptor = descriptor;
            texture->image = images[i];
            // The images belong to the swapchain and go away with it.
            texture->ownsImage = false;
            texture->attachment = true;
            VkImageViewCreateInfo view{};
            view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
            view.image = images[i];
            view.viewType = VK_IMAGE_VIEW_TYPE_2D;
            view.format = VK_FORMAT_B8G8R8A8_UNORM;
            view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            if (vkCreateImageView(handle, &view, nullptr, &texture->levelView) != VK_SUCCESS) return false;
            state->textures.push_back(texture);
            state->acquired.push_back(makeSemaphore(handle));
            state->rendered.push_back(makeSemaphore(handle));
            // GENERAL is the layout between the two recordings, so the frame's own commands must
            // find and leave the image in it.
            recordTransition(state->before[i], images[i], VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL);
            recordTransition(state->after[i], images[i], VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
        }
        state->spare = makeSemaphore(handle);
        current_ = std::move(state);
        return true;
    }

    std::shared_ptr<VulkanDevice> device_;
    VkSurfaceKHR surface_;
    PresentMode mode_;
    VkPresentModeKHR vkMode_;
    std::uint32_t width_ = 0, height_ = 0;
    std::shared_ptr<SwapchainState> current_;
    std::vector<std::shared_ptr<SwapchainState>> retired_;
    // Drawables from the current and retired swapchains. The reference held here is the 1 that the
    // use_count() tests compare against.
    std::vector<std::shared_ptr<VulkanDrawable>> handedOut_;
    std::shared_ptr<SwapchainState> old_;  // retired, handed to the next swapchain made
    std::atomic<std::uint64_t> failures_{0};
};

}  // namespace

// Claims a drawable for presenting and fills in what its submission needs. It returns false for
// another kind of drawable, for one already claimed, and for one whose swapchain is gone; out is
// then left untouched.
bool presentSubmit(Drawable& drawable, PresentSubmit& out) {
    auto* vulkan = dynamic_cast<VulkanDrawable*>(&drawable);
    if (!vulkan || vulkan->submitted) return false;
    auto& state = *vulkan->state;
    std::lock_guard lock(state.mutex);
    if (!state.swapchain) return false;
    out.wait = state.acquired[vulkan->index];
    out.signal = state.rendered[vulkan->index];
    out.before = state.before[vulkan->index];
    out.after = state.after[vulkan->index];
    vulkan->submitted = true;
    return true;
}

// Expects a drawable that presentSubmit() accepted, as the cast is unchecked. The mutex stays held
// to the end because acquireAhead() relies on it.
void presentDrawable(Drawable& drawable) {
    auto& vulkan = static_cast<VulkanDrawable&>(drawable);
    auto& state = *vulkan.state;
    std::lock_guard lock(state.mutex);
    if (!state.swapchain) return;
    VkPresentInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    info.waitSemaphoreCount = 1;
    // Holds the image back until the GPU has finished drawing it and moved it to the present
    // layout.
    info.pWaitSemaphores = &state.rendered[vulkan.index];
    info.swapchainCount = 1;
    info.pSwapchains = &state.swapchain;
    info.pImageIndices = &vulkan.index;
    const VkResult result = state.device->present(info);
    if (result == VK_SUBOPTIMAL_KHR || result == VK_ERROR_OUT_OF_DATE_KHR) state.outOfDate = true;
    // A suboptimal present did reach the window, so it asks for a rebuild but is not counted. An
    // out-of-date one is both flagged and counted.
    if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR) {
        state.outOfDate = true;
        if (state.failures) ++*state.failures;
    }
    // An image acquired from a swapchain about to be replaced would be thrown away.
    if (!state.outOfDate) state.acquireAhead();
}

}  // namespace vk

// Returns null when the device or window cannot be presented to. Until the layer is constructed,
// each failure after the surface exists has to go through destroy().
std::unique_ptr<SwapchainLayer> SwapchainLayer::make(const std::shared_ptr<Device>& device,
                                                     xcb_connection_t* connection, std::uint32_t window) {
    auto vulkan = std::dynamic_pointer_cast<vk::VulkanDevice>(device);
    if (!vulkan || !vulkan->swapchainEnabled || !vulkan->instance->xcbSurface || !connection) return nullptr;
    VkXcbSurfaceCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_XCB_SURFACE_CREATE_INFO_KHR;
    info.connection = connection;
    info.window = window;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    auto makeSurface = reinterpret_cast<PFN_vkCreateXcbSurfaceKHR>(
        vkGetInstanceProcAddr(vulkan->instance->handle, "vkCreateXcbSurfaceKHR"));
    if (!makeSurface || makeSurface(vulkan->instance->handle, &info, nullptr, &surface) != VK_SUCCESS) return nullptr;
    auto destroy = [&] {
        vkDestroySurfaceKHR(vulkan->instance->handle, surface, nullptr);
        return nullptr;
    };
    VkBool32 supported = VK_FALSE;
    if (vkGetPhysicalDeviceSurfaceSupportKHR(vulkan->physical, vulkan->queueFamily, surface, &supported) !=
            VK_SUCCESS ||
        !supported)
        return destroy();
    uint32_t formatCount = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(vulkan->physical, surface, &formatCount, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(formatCount);
    vkGetPhysicalDeviceSurfaceFormatsKHR(vulkan->physical, surface, &formatCount, formats.data());
    const bool bgra = std::any_of(formats.begin(), formats.end(), [](const VkSurfaceFormatKHR& format) {
        return format.format == VK_FORMAT_B8G8R8A8_UNORM && format.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    });
    // build() creates its swapchains and views with exactly this format and color space, so the
    // surface must offer the pair.
    if (!bgra) return destroy();
    uint32_t modeCount = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(vulkan->physical, surface, &modeCount, nullptr);
    std::vector<VkPresentModeKHR> modes(modeCount);
    vkGetPhysicalDeviceSurfacePresentModesKHR(vulkan->physical, surface, &modeCount, modes.data());
    auto offers = [&](VkPresentModeKHR mode) { return std::find(modes.begin(), modes.end(), mode) != modes.end(); };
    // FIFO is the one mode Vulkan guarantees, so it is the fallback. Mailbox is preferred because
    // it replaces a waiting frame without tearing; immediate does not wait either but may tear.
    PresentMode mode = PresentMode::Fifo;
    VkPresentModeKHR vkMode = VK_PRESENT_MODE_FIFO_KHR;
    if (offers(VK_PRESENT_MODE_MAILBOX_KHR)) mode = PresentMode::Mailbox, vkMode = VK_PRESENT_MODE_MAILBOX_KHR;
    else if (offers(VK_PRESENT_MODE_IMMEDIATE_KHR)) mode = PresentMode::Immediate, vkMode = VK_PRESENT_MODE_IMMEDIATE_KHR;
    return std::make_unique<vk::VulkanSwapchainLayer>(vulkan, surface, mode, vkMode);
}

}  // namespace snoozle::gpu
