/*
 * Gives the GPU layer's abstract types their Vulkan form: a device, its resources and pipelines,
 * and a queue whose command buffers run on it. VulkanDevice is the root. Buffers, textures,
 * samplers and pipelines hold a shared_ptr to it, so it outlives them, except for the device's own
 * dummies, whose references are cleared. A command queue, its command buffers and a completion
 * thread share one QueueState, and a command buffer works through a Slot it reaches by index.
 * Recording goes into that slot, the pending list holds buffers handed to the completion thread,
 * and releaseSlot() makes the slot free for the next buffer.
 */
#pragma once

// Vulkan implementation of the GPU layer (internal).

#include <vulkan/vulkan.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gpu/BindingModel.h"
#include "gpu/CommandQueue.h"
#include "gpu/Device.h"
#include "gpu/ShaderLibraryFile.h"

namespace snoozle::gpu::vk {

// Owns the VkInstance that physical devices are enumerated from. VulkanDevice keeps a shared_ptr
// to it, because a VkInstance must outlive the devices created from it.
class Instance {
public:
    // The process's instance, made on first use and kept while devices use it; null without Vulkan.
    static std::shared_ptr<Instance> shared();
    ~Instance();

    VkInstance handle = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    bool xcbSurface = false;  // VK_KHR_surface and VK_KHR_xcb_surface are enabled
};

VkFormat toVkFormat(PixelFormat format);

// Moves mip levels [first, first + count) of an image between the general layout every texture
// rests in and a transfer layout, ordered after all earlier work.
void transitionImage(VkCommandBuffer commands, VkImage image, VkImageAspectFlags aspect, uint32_t first,
                     uint32_t count, VkImageLayout from, VkImageLayout to);

// Entry points for dynamic rendering and dynamic state, fetched in VulkanDevice::create() under
// their core names on a 1.3 device and under the KHR or EXT names on a 1.2 one. create() returns
// null if one of them is missing, so code holding a device can call them without testing for null.
struct DeviceFunctions {
    PFN_vkCmdBeginRendering beginRendering = nullptr;
    PFN_vkCmdEndRendering endRendering = nullptr;
    PFN_vkCmdSetCullMode setCullMode = nullptr;
    PFN_vkCmdSetFrontFace setFrontFace = nullptr;
    PFN_vkCmdSetPrimitiveTopology setPrimitiveTopology = nullptr;
    PFN_vkCmdSetDepthTestEnable setDepthTestEnable = nullptr;
    PFN_vkCmdSetDepthWriteEnable setDepthWriteEnable = nullptr;
    PFN_vkCmdSetDepthCompareOp setDepthCompareOp = nullptr;
};

class VulkanTexture;
class VulkanBuffer;
class VulkanSampler;

// One logical device with one queue that does both graphics and compute. It has to be owned by a
// shared_ptr, since self() relies on shared_from_this(). Calls on the queue go through submit(),
// present() and waitQueueIdle(), which serialize them; using the queue member directly would
// bypass that lock.
class VulkanDevice final : public Device {
public:
    // Returns null when there is no instance, no suitable physical device, or when opening or
    // setting up the device fails.
    static std::shared_ptr<VulkanDevice> create();
    ~VulkanDevice() override;

    std::string name() const override { return name_; }
    uint32_t maxTextureSize() const override { return limits.maxImageDimension2D; }
    bool supportsTextureSampleCount(uint32_t count) const override;

    std::shared_ptr<CommandQueue> makeCommandQueue(std::size_t maxCommandBufferCount) override;
    std::shared_ptr<Buffer> makeBuffer(std::size_t length) override;
    std::shared_ptr<Buffer> makeBuffer(const void* bytes, std::size_t length) override;
    std::shared_ptr<Texture> makeTexture(const TextureDescriptor& descriptor) override;
    std::shared_ptr<Sampler> makeSampler(const SamplerDescriptor& descriptor) override;
    std::shared_ptr<DepthState> makeDepthState(const DepthStencilDescriptor& descriptor) override;
    using Device::makeLibrary;
    std::shared_ptr<Library> makeLibrary(std::span<const std::byte> data, const std::string& name) override;
    std::shared_ptr<RenderPipeline> makeRenderPipeline(const RenderPipelineDescriptor& descriptor) override;
    std::shared_ptr<ComputePipeline> makeComputePipeline(const std::shared_ptr<Function>& function) override;

    // Internal.
    std::shared_ptr<VulkanDevice> self() { return std::static_pointer_cast<VulkanDevice>(shared_from_this()); }
    // Returns the index of the first memory type that is allowed by typeBits and has all the
    // wanted flags, or -1 if there is none. Test for -1 before converting the result to the
    // unsigned index Vulkan takes.
    int32_t memoryType(uint32_t typeBits, VkMemoryPropertyFlags wanted) const;
    // Allocates host-visible, coherent, mapped memory for a buffer of the given usage.
    bool makeHostBuffer(std::size_t length, VkBufferUsageFlags usage, VkBuffer& buffer, VkDeviceMemory& memory,
                        void*& mapped);
    // Records with record() into a one-time command buffer, submits and waits for it.
    bool runOnce(const std::function<void(VkCommandBuffer)>& record);
    // Holds the queue lock only for the call itself and does not wait for the GPU; pass a fence to
    // learn when the work is done.
    VkResult submit(const VkSubmitInfo& info, VkFence fence);
    VkResult present(const VkPresentInfoKHR& info);
    void waitQueueIdle();
    bool swapchainEnabled = false;  // VK_KHR_swapchain is enabled
    // Offsets of storage buffer bindings must be multiples of this value.
    std::size_t storageAlignment() const;
    VkFormatFeatureFlags formatFeatures(PixelFormat format) const;

    std::shared_ptr<Instance> instance;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    // Command pools whose buffers go to the queue must be created for this family.
    uint32_t queueFamily = 0;
    // Copied once from the chosen physical device in create() and read from here afterwards.
    VkPhysicalDeviceLimits limits{};
    VkPhysicalDeviceMemoryProperties memory{};
    DeviceFunctions fn;

    // The array index is the set number seen by shaders: 0 is vertex buffers, 1 is fragment
    // buffers, 2 is fragment textures. Changing the order changes the binding model for the
    // shaders too.
    std::array<VkDescriptorSetLayout, 3> renderSetLayouts{};
    // Set 0 is buffers, 1 is sampled textures, 2 is storage images.
    std::array<VkDescriptorSetLayout, 3> computeSetLayouts{};
    VkPipelineLayout renderLayout = VK_NULL_HANDLE;
    VkPipelineLayout computeLayout = VK_NULL_HANDLE;

    // Created at the end of setUp(), which then clears their references back to the device.
    // Without that, device and dummies would keep each other alive forever. Code given a dummy
    // must therefore not follow its device pointer.
    std::shared_ptr<VulkanBuffer> dummyBuffer;
    std::shared_ptr<VulkanTexture> dummyTexture;
    std::shared_ptr<VulkanTexture> dummyImage;  // storage-capable
    std::shared_ptr<VulkanSampler> defaultSampler;

private:
    VulkanDevice() = default;
    bool setUp();

    std::string name_;
    // Guards the queue, which Vulkan requires callers to synchronize. It may be taken while
    // onceMutex_ is held, as runOnce() does by calling submit(), so never take the two in the
    // opposite order.
    std::mutex queueMutex_;
    // Held for the whole of runOnce(), including the wait, because the pool and the fence below
    // serve one recording at a time.
    std::mutex onceMutex_;
    VkCommandPool oncePool_ = VK_NULL_HANDLE;
    VkFence onceFence_ = VK_NULL_HANDLE;
};

class VulkanBuffer final : public Buffer {
public:
    // The device must not be null, since its VkDevice is read here. The handles are stored as
    // given, and mapped is the address contents() returns.
    VulkanBuffer(std::shared_ptr<VulkanDevice> device, VkBuffer buffer, VkDeviceMemory memory, void* mapped,
                 std::size_t length)
        : device_(std::move(device)), handle(device_->device), buffer(buffer), memory(memory), mapped(mapped),
          length_(length) {}
    ~VulkanBuffer() override;
    void* contents() override { return mapped; }
    std::size_t length() const override { return length_; }

    // Must stay declared before handle. Members are initialized in declaration order, and handle
    // is read through device_ after the constructor argument has been moved into it.
    std::shared_ptr<VulkanDevice> device_;
    // A copy of the raw device handle, which stays usable for the device's dummy buffer after
    // device_ has been cleared.
    VkDevice handle;
    VkBuffer buffer;
    VkDeviceMemory memory;
    void* mapped;
    std::size_t length_;
};

class VulkanTexture final : public Texture {
public:
    static std::shared_ptr<VulkanTexture> create(const std::shared_ptr<VulkanDevice>& device,
                                                 const TextureDescriptor& descriptor);
    ~VulkanTexture() override;

    TextureType textureType() const override { return descriptor.textureType; }
    PixelFormat pixelFormat() const override { return descriptor.pixelFormat; }
    uint32_t width() const override { return descriptor.width; }
    uint32_t height() const override { return descriptor.height; }
    uint32_t mipmapLevelCount() const override { return descriptor.mipmapLevelCount; }
    uint32_t sampleCount() const override { return descriptor.sampleCount; }
    uint32_t usage() const override { return descriptor.usage; }
    // Null for the device's own dummies, whose keepAlive is cleared in setUp().
    std::shared_ptr<Device> device() const override { return keepAlive; }
    bool replaceRegion(const Region& region, uint32_t mipmapLevel, const void* bytes, std::size_t bytesPerRow) override;
    bool getBytes(void* bytes, std::size_t bytesPerRow, const Region& region, uint32_t mipmapLevel) const override;

    bool regionValid(const Region& region, uint32_t level) const;
    VkImageAspectFlags aspect() const;

    std::shared_ptr<VulkanDevice> keepAlive;  // null for the device's own dummies
    // A plain pointer that does not extend the device's life; keepAlive does that for ordinary
    // textures.
    VulkanDevice* owner = nullptr;
    VkDevice handle = VK_NULL_HANDLE;
    TextureDescriptor descriptor;
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView sampledView = VK_NULL_HANDLE;  // every mip level
    VkImageView levelView = VK_NULL_HANDLE;    // level 0: attachments and storage
    // setUp() tests this on the image it creates with ShaderWrite usage and fails if it is false,
    // so asking for the usage is not proof that the texture supports storage.
    bool storage = false;
    bool attachment = false;
    bool ownsImage = true;  // false for swapchain images
};

class VulkanSampler final : public Sampler {
public:
    VulkanSampler(std::shared_ptr<VulkanDevice> device, VkSampler sampler, SamplerDescriptor descriptor)
        : device_(std::move(device)), handle(device_->device), sampler(sampler), descriptor_(descriptor) {}
    ~VulkanSampler() override;
    const SamplerDescriptor& descriptor() const override { return descriptor_; }

    // Must stay declared before handle, which the constructor reads through it.
    std::shared_ptr<VulkanDevice> device_;
    VkDevice handle;
    VkSampler sampler;
    SamplerDescriptor descriptor_;
};

// Holds no Vulkan object. Depth test, depth write and compare operation are dynamic state, set on
// a command buffer through DeviceFunctions, so the descriptor is enough.
class VulkanDepthState final : public DepthState {
public:
    explicit VulkanDepthState(DepthStencilDescriptor descriptor) : descriptor_(descriptor) {}
    const DepthStencilDescriptor& descriptor() const override { return descriptor_; }
    DepthStencilDescriptor descriptor_;
};

class VulkanLibrary;

class VulkanFunction final : public Function {
public:
    const std::string& name() const override { return name_; }
    FunctionStage stage() const override { return stage_; }
    uint32_t variant() const override { return variant_; }

    // Keeps the library alive for as long as a function made from it exists.
    std::shared_ptr<const VulkanLibrary> library;
    std::string name_;
    std::string entryPoint;
    FunctionStage stage_ = FunctionStage::Fragment;
    uint32_t variant_ = 0;
    // The class declares no destructor, so dropping a function does not destroy this module.
    VkShaderModule module = VK_NULL_HANDLE;
};

class VulkanLibrary final : public Library {
public:
    ~VulkanLibrary() override;
    const std::string& name() const override { return name_; }
    std::vector<std::string> functionNames() const override;
    std::shared_ptr<Function> makeFunction(const std::string& name) const override;

    std::shared_ptr<VulkanDevice> device;
    std::string name_;
    ShaderLibraryFile file;
    std::vector<VkShaderModule> modules;
};

class VulkanRenderPipeline final : public RenderPipeline {
public:
    ~VulkanRenderPipeline() override;
    const RenderPipelineDescriptor& descriptor() const override { return descriptor_; }

    std::shared_ptr<VulkanDevice> device;
    RenderPipelineDescriptor descriptor_;
    VkPipeline pipeline = VK_NULL_HANDLE;
};

class VulkanComputePipeline final : public ComputePipeline {
public:
    ~VulkanComputePipeline() override;
    const std::shared_ptr<Function>& function() const override { return function_; }

    std::shared_ptr<VulkanDevice> device;
    // Holding the function also keeps its library alive through VulkanFunction::library.
    std::shared_ptr<Function> function_;
    VkPipeline pipeline = VK_NULL_HANDLE;
};

// One command buffer slot of a queue: its Vulkan command buffer, fence, inline-bytes ring and
// descriptor pools, reused once the buffer it served completed.
struct Slot {
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    VkBuffer ring = VK_NULL_HANDLE;
    VkDeviceMemory ringMemory = VK_NULL_HANDLE;
    uint8_t* ringData = nullptr;
    std::size_t ringUsed = 0;
    std::vector<VkDescriptorPool> descriptorPools;
    // Position in descriptorPools. An index stays valid when the vector grows and reallocates,
    // which a pointer to an element would not.
    std::size_t currentPool = 0;
};

class VulkanCommandBuffer;

// What a command buffer that presents a swapchain image adds to its submit (VulkanSwapchain.cpp).
struct PresentSubmit {
    VkSemaphore wait = VK_NULL_HANDLE;      // image acquired
    VkSemaphore signal = VK_NULL_HANDLE;    // rendering done, present may go
    VkCommandBuffer before = VK_NULL_HANDLE;  // image to the general layout
    VkCommandBuffer after = VK_NULL_HANDLE;   // image to the present layout
};
// False when `drawable` is not a Vulkan drawable or was already submitted.
bool presentSubmit(Drawable& drawable, PresentSubmit& out);
// Queues the present after a successful submit; records the outcome on the drawable's layer.
void presentDrawable(Drawable& drawable);

// The state a queue shares with its command buffers and its completion thread.
class QueueState {
public:
    QueueState(std::shared_ptr<VulkanDevice> device) : device(std::move(device)) {}
    ~QueueState();

    bool setUp(std::size_t slotCount);
    int acquireSlot();
    void releaseSlot(int index);  // resets the slot and makes it free
    void enqueue(std::shared_ptr<VulkanCommandBuffer> buffer);
    void run();  // completion thread
    void stop();

    std::shared_ptr<VulkanDevice> device;
    // Command buffers refer to their slot by index, and slot() hands out references into this
    // vector. Resizing it while a buffer is in use would leave those references dangling.
    std::vector<Slot> slots;

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<int> freeSlots;
    // Holds a strong reference, so a buffer stays alive here even if its creator drops it. The
    // buffer in turn holds the QueueState, so the two keep each other alive until the buffer is
    // taken off the list.
    std::deque<std::shared_ptr<VulkanCommandBuffer>> pending;
    bool stopping = false;
    // Must be joined before this object is destroyed, because destroying a joinable std::thread
    // ends the process.
    std::thread thread;
};

class VulkanCommandQueue final : public CommandQueue {
public:
    explicit VulkanCommandQueue(std::shared_ptr<QueueState> state) : state_(std::move(state)) {}
    ~VulkanCommandQueue() override;
    std::shared_ptr<CommandBuffer> commandBuffer() override;
    std::size_t maxCommandBufferCount() const override { return state_->slots.size(); }

private:
    std::shared_ptr<QueueState> state_;
};

struct BoundBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    // VK_WHOLE_SIZE means from offset to the end of the buffer, not the buffer's full length.
    VkDeviceSize range = VK_WHOLE_SIZE;
};

class VulkanCommandBuffer final : public CommandBuffer {
public:
    VulkanCommandBuffer(std::shared_ptr<QueueState> queue, int slot);
    ~VulkanCommandBuffer() override;

    void setLabel(std::string label) override { label_ = std::move(label); }
    std::shared_ptr<RenderEncoder> makeRenderCommandEncoder(const RenderPassDescriptor& pass) override;
    std::shared_ptr<ComputeEncoder> makeComputeCommandEncoder() override;
    std::shared_ptr<BlitEncoder> makeBlitCommandEncoder() override;
    void addCompletedHandler(CompletedHandler handler) override;
    void present(const std::shared_ptr<Drawable>& drawable) override;
    bool commit() override;
    void waitUntilCompleted() override;
    CommandBufferStatus status() const override;
    std::string error() const override;

    // Used by the encoders and the completion thread.
    Slot& slot() { return queue_->slots[slot_]; }
    // Looked up through the slot on each call, so it is meaningful only while this command buffer
    // still holds its slot.
    VkCommandBuffer commands() { return slot().commands; }
    VulkanDevice& device() { return *queue_->device; }
    void fail(const std::string& reason);
    bool failed() const { return failed_; }
    // Keeps a resource alive together with this command buffer, for work that the GPU may still be
    // reading after the caller lets go of it.
    void retain(std::shared_ptr<const void> resource);
    // Copies bytes into the ring; false (and the buffer failed) when it is full.
    bool pushBytes(const void* bytes, std::size_t length, BoundBuffer& out);
    VkDescriptorSet allocateSet(VkDescriptorSetLayout layout);
    void barrier();
    void encoderEnded() { encoderOpen_ = false; }
    void complete(CommandBufferStatus status);  // completion thread: handlers, release, wake waiters
    bool submitted() const { return submitted_; }
    // Still taking commands: neither committed nor failed at commit. Encoders record nothing otherwise.
    bool recording() const;

private:
    bool beginEncoder();

    std::shared_ptr<QueueState> queue_;
    // Index into queue_->slots. Once the slot is released another command buffer may be given the
    // same index, so slot() must not be used after that.
    int slot_;
    std::string label_;
    bool encoderOpen_ = false;
    bool failed_ = false;
    bool submitted_ = false;
    bool slotReleased_ = false;
    // shared_ptr<const void> can hold any resource type and still runs the right destructor,
    // because the deleter is stored with the reference count.
    std::vector<std::shared_ptr<const void>> retained_;
    std::vector<CompletedHandler> handlers_;
    std::shared_ptr<Drawable> drawable_;

    // Mutable so that const methods such as status() and error() can lock it.
    mutable std::mutex mutex_;
    std::condition_variable done_;
    CommandBufferStatus status_ = CommandBufferStatus::NotEnqueued;
    std::string error_;
    bool finished_ = false;
};

}  // namespace snoozle::gpu::vk
