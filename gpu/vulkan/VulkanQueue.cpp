/*
 * Runs command buffers on the GPU through a fixed number of reusable slots and two threads per
 * queue. A buffer takes a slot when created, records into it, and on commit joins the committed
 * list; the submitter thread sends it to the device and moves it to pending, and the completer
 * thread waits for its fence, runs its handlers and frees the slot. Both lists, the free slots and
 * the stop flags share the queue state's mutex, and one condition variable wakes both threads.
 * Buffers hold the queue state by shared pointer, so it can outlive the queue object. Each buffer
 * guards its own status with a separate mutex.
 */
#include <chrono>
#include <cstring>

#include "gpu/vulkan/VulkanBackend.h"

namespace snoozle::gpu::vk {

namespace {

// A pool holds up to 256 sets, with enough buffers and samplers for all of them to use every slot.
// Storage images are counted for 32 full sets, so they can run out sooner; allocateSet() then
// moves on to another pool. Sets are not freed one by one but all together when the pool is reset.
VkDescriptorPool makeDescriptorPool(VkDevice device) {
    constexpr uint32_t sets = 256;
    const VkDescriptorPoolSize sizes[] = {
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, sets * binding::bufferSlots},
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, sets * binding::textureSlots},
        {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 32 * binding::textureSlots},
    };
    VkDescriptorPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    info.maxSets = sets;
    info.poolSizeCount = 3;
    info.pPoolSizes = sizes;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    if (vkCreateDescriptorPool(device, &info, nullptr, &pool) != VK_SUCCESS) return VK_NULL_HANDLE;
    return pool;
}

}  // namespace

std::shared_ptr<CommandQueue> VulkanDevice::makeCommandQueue(std::size_t maxCommandBufferCount) {
    if (maxCommandBufferCount == 0) return nullptr;
    auto state = std::make_shared<QueueState>(self());
    // The threads start only once setup has succeeded, so a state that failed here is destroyed
    // with no thread to join.
    if (!state->setUp(maxCommandBufferCount)) return nullptr;
    state->start();
    return std::make_shared<VulkanCommandQueue>(state);
}

// Stops at the first failure and leaves the rest of the handles unset; the destructor skips those.
// An index enters freeSlots as the last step, once its slot is complete.
bool QueueState::setUp(std::size_t slotCount) {
    VkDevice handle = device->device;
    slots.resize(slotCount);
    for (std::size_t i = 0; i < slotCount; ++i) {
        auto& slot = slots[i];
        // Each slot has its own command pool, so it can be reset and recorded into without
        // touching slots the GPU is still using.
        VkCommandPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        poolInfo.queueFamilyIndex = device->queueFamily;
        if (vkCreateCommandPool(handle, &poolInfo, nullptr, &slot.pool) != VK_SUCCESS) return false;
        VkCommandBufferAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocate.commandPool = slot.pool;
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = 1;
        if (vkAllocateCommandBuffers(handle, &allocate, &slot.commands) != VK_SUCCESS) return false;
        // Created unsignaled, as a submission requires; releaseSlot() brings it back to that state
        // after each use.
        VkFenceCreateInfo fenceInfo{};
        fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        if (vkCreateFence(handle, &fenceInfo, nullptr, &slot.fence) != VK_SUCCESS) return false;
        void* mapped = nullptr;
        if (!device->makeHostBuffer(inlineBytesPerCommandBuffer, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, slot.ring,
                                    slot.ringMemory, mapped))
            return false;
        slot.ringData = static_cast<uint8_t*>(mapped);
        auto pool = makeDescriptorPool(handle);
        if (!pool) return false;
        slot.descriptorPools.push_back(pool);
        freeSlots.push_back(int(i));
    }
    return true;
}

QueueState::~QueueState() {
    VkDevice handle = device->device;
    for (auto& slot : slots) {
        for (auto pool : slot.descriptorPools) vkDestroyDescriptorPool(handle, pool, nullptr);
        if (slot.ring) vkDestroyBuffer(handle, slot.ring, nullptr);
        if (slot.ringMemory) vkFreeMemory(handle, slot.ringMemory, nullptr);
        if (slot.fence) vkDestroyFence(handle, slot.fence, nullptr);
        // Destroying the pool also frees the command buffer allocated from it.
        if (slot.pool) vkDestroyCommandPool(handle, slot.pool, nullptr);
    }
}

// Does not wait: -1 means every slot is in use. The slot freed last is handed out first.
int QueueState::acquireSlot() {
    std::lock_guard lock(mutex);
    if (freeSlots.empty()) return -1;
    const int index = freeSlots.back();
    freeSlots.pop_back();
    return index;
}

// Call this only when the GPU is done with the slot or never received it, since resetting a pool
// whose commands are still running is invalid. Descriptor pools added during the last use are kept
// for the next one.
void QueueState::releaseSlot(int index) {
    auto& slot = slots[index];
    VkDevice handle = device->device;
    vkResetCommandPool(handle, slot.pool, 0);
    vkResetFences(handle, 1, &slot.fence);
    for (auto pool : slot.descriptorPools) vkResetDescriptorPool(handle, pool, 0);
    slot.currentPool = 0;
    slot.ringUsed = 0;
    // The slot goes back on the list after its resets, so no other thread can acquire it halfway
    // through. The resets themselves therefore need no lock.
    std::lock_guard lock(mutex);
    freeSlots.push_back(index);
}

namespace {
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void QueueState::start() {
    submitter = std::thread([this] {
        runThreadStartHook();
        runSubmissions();
    });
    completer = std::thread([this] {
        runThreadStartHook();
        runCompletions();
    });
}

void QueueState::enqueue(std::shared_ptr<VulkanCommandBuffer> buffer) {
    {
        std::lock_guard lock(mutex);
        if (!stopping) {
            // Called under the lock and before the push, so the submitter cannot reach
            // submissionDone() for this buffer first.
            device->submissionQueued();
            committed.push_back(std::move(buffer));
            // Both threads wait on the same condition variable, so notify_one could wake the
            // completer and leave the submitter asleep.
            wake.notify_all();
            return;
        }
    }
    // Committed after its queue was released: no thread is left, so finish it here.
    buffer->submit();
    finish(buffer);
}

void QueueState::finish(const std::shared_ptr<VulkanCommandBuffer>& buffer) {
    // Error stands unless the fence wait succeeds. It covers a buffer that never reached the GPU,
    // whose fence would never signal, and a wait that fails, as when the device is lost.
    CommandBufferStatus status = CommandBufferStatus::Error;
    if (buffer->submitted()) {
        VkFence fence = buffer->slot().fence;
        if (vkWaitForFences(device->device, 1, &fence, VK_TRUE, UINT64_MAX) == VK_SUCCESS)
            status = CommandBufferStatus::Completed;
    }
    buffer->complete(status);
}

// Takes buffers in commit order. stopping alone does not end the loop: whatever is still in
// committed is submitted first.
void QueueState::runSubmissions() {
    for (;;) {
        std::shared_ptr<VulkanCommandBuffer> buffer;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return stopping || !committed.empty(); });
            if (committed.empty()) {  // stopping, nothing left
                // Set under the lock, and followed by a notification, because the completer may be
                // asleep waiting for this flag.
                submitterDone = true;
                wake.notify_all();
                return;
            }
            buffer = committed.front();
            committed.pop_front();
        }
        // Done without the lock, so other threads can commit or acquire slots during a slow
        // submission.
        buffer->submit();
        {
            std::lock_guard lock(mutex);
            // A buffer whose submission failed is passed on as well, because completion is what
            // runs its handlers and frees its slot.
            pending.push_back(std::move(buffer));
            wake.notify_all();
        }
        device->submissionDone();
    }
}

// Finishes one buffer at a time in submission order, so handlers run in that order too and a slow
// one delays those behind it.
void QueueState::runCompletions() {
    for (;;) {
        std::shared_ptr<VulkanCommandBuffer> buffer;
        {
            std::unique_lock lock(mutex);
            // stopping is not enough here. The submitter may have taken a buffer off committed and
            // not yet put it in pending; leaving at that moment would strand it, so submitterDone
            // must be set too.
            wake.wait(lock, [&] { return (stopping && submitterDone) || !pending.empty(); });
            if (pending.empty()) return;  // stopping, nothing left
            buffer = pending.front();
            pending.pop_front();
        }
        finish(buffer);
    }
}

void QueueState::stop() {
    {
        std::lock_guard lock(mutex);
        // Changed under the mutex, so a thread that has just tested its condition and is about to
        // sleep cannot miss the notification.
        stopping = true;
    }
    wake.notify_all();
}

void QueueState::join() {
    // A queue released from one of its own threads (a completed handler) lets the threads run out.
    for (auto* thread : {&submitter, &completer}) {
        // A thread cannot join itself, and destroying a std::thread that is still joinable ends
        // the process, so the calling thread is detached instead.
        if (thread->get_id() == std::this_thread::get_id()) thread->detach();
        else if (thread->joinable()) thread->join();
    }
}

VulkanCommandQueue::~VulkanCommandQueue() {
    // stop() has to come first: without it the threads would never leave their loops and join()
    // would not return.
    state_->stop();
    // Finishes the buffers still in flight.
    state_->join();
}

std::shared_ptr<CommandBuffer> VulkanCommandQueue::commandBuffer() {
    const int slot = state_->acquireSlot();
    // Null tells the caller that all slots are in use; one comes back when a buffer completes or
    // is dropped.
    if (slot < 0) return nullptr;
    auto buffer = std::make_shared<VulkanCommandBuffer>(state_, slot);
    // Returning here destroys the buffer, and its destructor gives the slot back.
    if (buffer->failed()) return nullptr;
    return buffer;
}

// MARK: command buffers

VulkanCommandBuffer::VulkanCommandBuffer(std::shared_ptr<QueueState> queue, int slot)
    : queue_(std::move(queue)), slot_(slot) {
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (vkBeginCommandBuffer(commands(), &begin) != VK_SUCCESS) fail("The command buffer cannot be started");
}

VulkanCommandBuffer::~VulkanCommandBuffer() {
    // A buffer dropped without a commit gives its slot back here; a committed one did at completion.
    if (!slotReleased_) queue_->releaseSlot(slot_);
}

// The first reason is kept, since later failures are often consequences of it. Once failed, a
// buffer accepts no new encoder and is not sent to the GPU.
void VulkanCommandBuffer::fail(const std::string& reason) {
    if (!failed_) error_ = reason;
    failed_ = true;
}

// Keeps a resource alive while the GPU may still use it; complete() drops these references.
void VulkanCommandBuffer::retain(std::shared_ptr<const void> resource) {
    if (resource) retained_.push_back(std::move(resource));
}

// Copies small data into the slot's ring and reports where it landed. Starts are rounded up to the
// device's alignment and sizes to 16 bytes. With an alignment of 64, a first push of 20 bytes
// takes 0 to 31; a second of 4 bytes starts at 64, takes 16 bytes and leaves ringUsed at 80. An
// empty push still gets 16 bytes, so the bound range is never zero.
bool VulkanCommandBuffer::pushBytes(const void* bytes, std::size_t length, BoundBuffer& out) {
    if (length > maxInlineBytes) {
        fail("Inline bytes of " + std::to_string(length) + " exceed " + std::to_string(maxInlineBytes));
        return false;
    }
    auto& s = slot();
    const std::size_t alignment = device().storageAlignment();
    const std::size_t start = (s.ringUsed + alignment - 1) / alignment * alignment;
    const std::size_t range = std::max<std::size_t>(16, (length + 15) / 16 * 16);
    // Space is not reused within one command buffer, because the GPU reads earlier pushes only
    // after submission. The ring starts from zero again in releaseSlot().
    if (start + range > inlineBytesPerCommandBuffer) {
        fail("The command buffer's inline-bytes ring is full");
        return false;
    }
    // Clears what an earlier use of the slot left behind, so the padding, or the whole range when
    // bytes is null, reads as zero.
    std::memset(s.ringData + start, 0, range);
    if (bytes && length) std::memcpy(s.ringData + start, bytes, length);
    s.ringUsed = start + range;
    out = {s.ring, start, range};
    return true;
}

// Tries the current pool and moves to the next when it is exhausted, adding one when the list
// ends. If pool 0 is the only one and runs out, currentPool becomes 1, which equals the list's
// size, so a new pool is made and the allocation is tried again.
VkDescriptorSet VulkanCommandBuffer::allocateSet(VkDescriptorSetLayout layout) {
    auto& s = slot();
    for (;;) {
        if (s.currentPool == s.descriptorPools.size()) {
            VkDescriptorPool pool = makeDescriptorPool(device().device);
            if (!pool) {
                fail("No descriptor pool");
                return VK_NULL_HANDLE;
            }
            s.descriptorPools.push_back(pool);
        }
        VkDescriptorSetAllocateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        info.descriptorPool = s.descriptorPools[s.currentPool];
        info.descriptorSetCount = 1;
        info.pSetLayouts = &layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        const VkResult result = vkAllocateDescriptorSets(device().device, &info, &set);
        if (result == VK_SUCCESS) return set;
        // These two results mean that this pool is used up and another may serve. Anything else
        // would not be cured by a new pool, so it fails the buffer.
        if (result != VK_ERROR_OUT_OF_POOL_MEMORY && result != VK_ERROR_FRAGMENTED_POOL) {
            fail("Descriptor sets cannot be allocated");
            return VK_NULL_HANDLE;
        }
        ++s.currentPool;
    }
}

// Makes all earlier GPU writes in this queue visible to all later GPU work, with no tracking of
// individual resources. Reads by the CPU are not covered; commit() adds a barrier for those.
void VulkanCommandBuffer::barrier() {
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    vkCmdPipelineBarrier(commands(), VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1,
                         &barrier, 0, nullptr, 0, nullptr);
}

bool VulkanCommandBuffer::beginEncoder() {
    std::lock_guard lock(mutex_);
    // One encoder may be open at a time, and none after a commit or a failure.
    if (status_ != CommandBufferStatus::NotEnqueued || encoderOpen_ || failed_) return false;
    encoderOpen_ = true;
    return true;
}

// Just remembers the drawable; presentation is set up in submit() and carried out in complete(). A
// second call replaces the first, and calls after the commit are ignored.
void VulkanCommandBuffer::present(const std::shared_ptr<Drawable>& drawable) {
    std::lock_guard lock(mutex_);
    if (status_ != CommandBufferStatus::NotEnqueued || !drawable) return;
    drawable_ = drawable;
}

// Add handlers before the commit: complete() takes the list once, and a handler arriving after
// that is not called.
void VulkanCommandBuffer::addCompletedHandler(CompletedHandler handler) {
    std::lock_guard lock(mutex_);
    if (handler) handlers_.push_back(std::move(handler));
}

// Returns false for a second commit or a failed recording. A failed buffer is still enqueued with
// status Error, so its handlers run and waiters wake up as they do for any other.
bool VulkanCommandBuffer::commit() {
    {
        std::lock_guard lock(mutex_);
        if (status_ != CommandBufferStatus::NotEnqueued) return false;
        if (encoderOpen_) fail("An encoder is still open");
    }
    bool ok = !failed_;
    if (ok) {
        VkMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
        // Waiting for a fence does not by itself make GPU writes visible to the CPU. This host
        // barrier does, so mapped results can be read after completion.
        barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT | VK_ACCESS_MEMORY_READ_BIT;
        vkCmdPipelineBarrier(commands(), VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                             VK_PIPELINE_STAGE_HOST_BIT | VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &barrier, 0,
                             nullptr, 0, nullptr);
        ok = vkEndCommandBuffer(commands()) == VK_SUCCESS;
        if (!ok) fail("The command buffer cannot be ended");
    }
    {
        std::lock_guard lock(mutex_);
        // Must be set before enqueue(): from then on another thread may complete the buffer, and a
        // late write here would overwrite its final status.
        status_ = ok ? CommandBufferStatus::Committed : CommandBufferStatus::Error;
    }
    // The queue gets a shared pointer, so the caller may drop its own right after committing.
    queue_->enqueue(std::static_pointer_cast<VulkanCommandBuffer>(shared_from_this()));
    return ok;
}

// Normally runs on the submitter thread. A failed buffer returns with submitted_ unset, which
// makes finish() skip the fence.
void VulkanCommandBuffer::submit() {
    if (failed_) return;
    std::vector<VkCommandBuffer> handles{commands()};
    VkSubmitInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    PresentSubmit presenting;
    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
    presents_ = drawable_ && presentSubmit(*drawable_, presenting);
    if (presents_) {
        // The presentation's own command buffers go around the recorded one in a single
        // submission. The GPU holds the batch until the wait semaphore is signaled and signals the
        // other one when all three are done.
        handles = {presenting.before, commands(), presenting.after};
        info.waitSemaphoreCount = 1;
        info.pWaitSemaphores = &presenting.wait;
        info.pWaitDstStageMask = &waitStage;
        info.signalSemaphoreCount = 1;
        info.pSignalSemaphores = &presenting.signal;
    }
    info.commandBufferCount = static_cast<uint32_t>(handles.size());
    info.pCommandBuffers = handles.data();
    submittedAt_ = steadySeconds();
    const bool ok = device().submit(info, slot().fence) == VK_SUCCESS;
    std::lock_guard lock(mutex_);
    if (!ok) fail("The command buffer cannot be submitted");
    submitted_ = ok;
    if (!ok) status_ = CommandBufferStatus::Error;
}

// The order matters: the final status is set before the handlers run so that they can read it, and
// finished_ comes last. When waitUntilCompleted() returns, the handlers are done and the slot is
// free, so even a queue with one slot can supply the next buffer.
void VulkanCommandBuffer::complete(CommandBufferStatus status) {
    completedAt_ = submitted_ ? steadySeconds() : 0;
    // The image was handed to the GPU with its semaphores: it goes to the window even when the GPU
    // failed, since an acquired image cannot be drawn again.
    if (presents_ && submitted_) presentDrawable(*drawable_);
    std::vector<CompletedHandler> handlers;
    {
        std::lock_guard lock(mutex_);
        status_ = status;
        if (status == CommandBufferStatus::Error && error_.empty()) error_ = "The GPU reported an error";
        handlers.swap(handlers_);
    }
    // Called without the mutex, because handlers may call status() or error(), which lock it. A
    // handler must not wait on its own buffer: finished_ is still false here, so the wait would
    // never end.
    for (auto& handler : handlers) handler(*this);
    handlers.clear();
    retained_.clear();
    drawable_.reset();
    queue_->releaseSlot(slot_);
    // Tells the destructor not to release the slot again, when another buffer may already be using
    // it.
    slotReleased_ = true;
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    done_.notify_all();
}

void VulkanCommandBuffer::waitUntilCompleted() {
    std::unique_lock lock(mutex_);
    // An uncommitted buffer has nothing to wait for, and blocking would never end unless another
    // thread committed it.
    if (status_ == CommandBufferStatus::NotEnqueued) return;
    // Waits for finished_ and not for status_, which already has its final value while the
    // handlers are still running.
    done_.wait(lock, [&] { return finished_; });
}

bool VulkanCommandBuffer::recording() const {
    std::lock_guard lock(mutex_);
    return status_ == CommandBufferStatus::NotEnqueued;
}

CommandBufferStatus VulkanCommandBuffer::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

// Both times are CPU steady-clock seconds, taken just before submission and after the fence wait.
// They are not GPU timestamps: the difference includes time spent behind earlier work, and the end
// is 0 when nothing was submitted.
double VulkanCommandBuffer::gpuStartTime() const { return submittedAt_; }
double VulkanCommandBuffer::gpuEndTime() const { return completedAt_; }

std::string VulkanCommandBuffer::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

}  // namespace snoozle::gpu::vk
