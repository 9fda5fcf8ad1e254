/*
 * Lends out offscreen render targets from a fixed set of slots and passes their pixels to a
 * callback once the GPU has finished. next() claims a free slot, present() on the drawable records
 * a copy into the slot's buffer, and the completion handler delivers the pixels and frees the
 * slot. Drawables and handlers hold the shared state jointly with the ring, so they can finish
 * after it is destroyed. One mutex guards the slots, the other delivery and the ring's end.
 */
#include "render/ReadbackRing.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <mutex>
#include <vector>

namespace snoozle {

struct ReadbackRing::Shared {
    struct Slot {
        std::shared_ptr<gpu::Texture> texture;
        std::shared_ptr<gpu::Buffer> buffer;
        bool busy = false;
    };
    std::shared_ptr<gpu::Device> device;
    Deliver deliver;
    Delivery delivery = Delivery::mainThread;
    std::mutex mutex;
    std::vector<Slot> entries;
    // Separate from the slot mutex, so a long delivery does not hold up next() or a release.
    std::mutex deliveryMutex;  // held while delivering and while the ring goes away
    bool alive = true;

    // The lock is held throughout the callback, which is what makes the ring's destructor wait.
    // The callback must therefore not destroy the ring, as that would lock the same mutex twice on
    // one thread.
    void hand(const std::uint8_t* bgra, std::uint32_t width, std::uint32_t height) {
        std::lock_guard lock(deliveryMutex);
        if (alive && deliver) deliver(bgra, width, height, std::size_t(width) * 4);
    }

    void release(std::size_t index) {
        std::lock_guard lock(mutex);
        if (index < entries.size()) entries[index].busy = false;
    }
};

namespace {

class ReadbackDrawable final : public FoldView::Drawable {
public:
    ReadbackDrawable(std::shared_ptr<ReadbackRing::Shared> shared, std::size_t index,
                     std::shared_ptr<gpu::Texture> texture, std::shared_ptr<gpu::Buffer> buffer)
        : shared_(std::move(shared)), index_(index), texture_(std::move(texture)), buffer_(std::move(buffer)) {}
    ~ReadbackDrawable() override {
        // Once presented, the slot belongs to the completion handler; releasing it here too could
        // free it while the GPU is still writing to its buffer.
        if (!presented_) shared_->release(index_);
    }

    const std::shared_ptr<gpu::Texture>& texture() const override { return texture_; }

    void present(gpu::CommandBuffer& command) override {
        if (presented_) return;
        auto blit = command.makeBlitCommandEncoder();
        if (!blit) return;  // left unpresented: the slot is released with the drawable
        const std::uint32_t width = texture_->width(), height = texture_->height();
        blit->copyFromTexture(texture_, gpu::Region{0, 0, width, height}, 0, buffer_, 0, std::size_t(width) * 4);
        blit->endEncoding();
        presented_ = true;
        // The captured buffer and shared state stay alive until the handler is done, even if
        // setSize drops the slot's buffer or the ring goes away.
        command.addCompletedHandler([shared = shared_, index = index_, buffer = buffer_, width,
                                     height](gpu::CommandBuffer& done) {
            // A failed command buffer has no usable pixels, so the frame is dropped and just the
            // slot is returned.
            if (done.status() != gpu::CommandBufferStatus::Completed) {
                shared->release(index);
                return;
            }
            if (shared->delivery == ReadbackRing::Delivery::queueThread) {
                // Delivery must come before release; otherwise next() could hand the buffer out
                // again while the callback reads it.
                shared->hand(static_cast<const std::uint8_t*>(buffer->contents()), width, height);
                shared->release(index);
                return;
            }
            auto* app = QCoreApplication::instance();
            if (!app) {
                shared->release(index);
                return;
            }
            // Queued to the application's thread, so it needs a running event loop there; the slot
            // stays busy until the call has run.
            QMetaObject::invokeMethod(
                app,
                [shared, index, buffer, width, height] {
                    shared->hand(static_cast<const std::uint8_t*>(buffer->contents()), width, height);
                    shared->release(index);
                },
                Qt::QueuedConnection);
        });
    }

private:
    std::shared_ptr<ReadbackRing::Shared> shared_;
    std::size_t index_;
    std::shared_ptr<gpu::Texture> texture_;
    std::shared_ptr<gpu::Buffer> buffer_;
    bool presented_ = false;
};

}  // namespace

ReadbackRing::ReadbackRing(std::shared_ptr<gpu::Device> device, Deliver deliver, std::size_t entries,
                           Delivery delivery)
    : shared_(std::make_shared<Shared>()) {
    shared_->device = std::move(device);
    shared_->deliver = std::move(deliver);
    shared_->delivery = delivery;
    // A request for zero entries still gives one slot.
    shared_->entries.resize(std::max<std::size_t>(1, entries));
}

ReadbackRing::~ReadbackRing() {
    // Blocks while a delivery is under way. Handlers that run later find alive false and merely
    // release their slots.
    std::lock_guard lock(shared_->deliveryMutex);
    shared_->alive = false;
}

void ReadbackRing::setSize(std::uint32_t width, std::uint32_t height) {
    width = std::max<std::uint32_t>(1, width);
    height = std::max<std::uint32_t>(1, height);
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    // Busy entries keep their old textures alive through their command buffers; all are remade.
    std::lock_guard lock(shared_->mutex);
    for (auto& slot : shared_->entries) {
        slot.texture.reset();
        slot.buffer.reset();
    }
}

std::shared_ptr<FoldView::Drawable> ReadbackRing::next() {
    std::lock_guard lock(shared_->mutex);
    for (std::size_t i = 0; i < shared_->entries.size(); ++i) {
        auto& slot = shared_->entries[i];
        if (slot.busy) continue;
        // Textures and buffers are made on first use and again after a size change, so setSize
        // itself allocates nothing.
        if (!slot.texture || slot.texture->width() != width_ || slot.texture->height() != height_) {
            auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, width_, height_, false);
            descriptor.usage = gpu::TextureUsageRenderTarget | gpu::TextureUsageShaderRead;
            slot.texture = shared_->device->makeTexture(descriptor);
            slot.buffer = shared_->device->makeBuffer(std::size_t(width_) * height_ * 4);
            // A slot keeps both resources or neither. It has not been marked busy yet, so a later
            // call can try again.
            if (!slot.texture || !slot.buffer) {
                slot.texture.reset();
                slot.buffer.reset();
                return nullptr;
            }
        }
        slot.busy = true;
        return std::make_shared<ReadbackDrawable>(shared_, i, slot.texture, slot.buffer);
    }
    return nullptr;
}

}  // namespace snoozle
