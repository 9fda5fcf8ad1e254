#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gpu/BlitEncoder.h"
#include "gpu/ComputeEncoder.h"
#include "gpu/RenderEncoder.h"
#include "gpu/RenderPassDescriptor.h"

namespace snoozle::gpu {

class Drawable;

enum class CommandBufferStatus { NotEnqueued, Committed, Completed, Error };

// One frame's GPU work. Encoders are made and ended one at a time; the layer puts the barriers
// between passes and keeps every resource used alive until the buffer completes.
class CommandBuffer : public std::enable_shared_from_this<CommandBuffer> {
public:
    using CompletedHandler = std::function<void(CommandBuffer&)>;

    virtual ~CommandBuffer() = default;

    virtual void setLabel(std::string label) = 0;

    // Null when another encoder is still open, the buffer was committed, or the pass is invalid
    // (no attachments, sizes that differ, a resolve target that does not match).
    virtual std::shared_ptr<RenderEncoder> makeRenderCommandEncoder(const RenderPassDescriptor& pass) = 0;
    virtual std::shared_ptr<ComputeEncoder> makeComputeCommandEncoder() = 0;
    virtual std::shared_ptr<BlitEncoder> makeBlitCommandEncoder() = 0;

    // Handlers run once the GPU is done (or at once after a failed commit), in the order they
    // were added and in commit order across the queue, on the queue's completion thread.
    virtual void addCompletedHandler(CompletedHandler handler) = 0;

    // Presents `drawable` once this buffer's work is done: the submit waits for the image and
    // the present follows it on the queue. Call after the last encoder that draws into it and
    // before commit(); a buffer presents at most one drawable. A device that cannot present
    // ignores it.
    virtual void present(const std::shared_ptr<Drawable>& drawable) { (void)drawable; }

    // Queues the work for the GPU and returns at once: the submit and the present happen on the
    // queue's own thread. False when the buffer failed while encoding (ring exhausted, bad
    // binding, an encoder left open); then status() is Error, nothing runs on the GPU and the
    // completed handlers still run. A submit that fails later shows as Error in the handlers.
    // Never blocks on the GPU or the window system.
    virtual bool commit() = 0;

    // Blocks until the buffer completed and its handlers ran. Returns at once when not committed.
    // Not from inside a completed handler.
    virtual void waitUntilCompleted() = 0;

    virtual CommandBufferStatus status() const = 0;
    virtual std::string error() const = 0;  // why the buffer failed, empty otherwise

    // Steady-clock seconds at which the work was handed to the GPU and seen finished (0 while
    // unknown); read in a completed handler.
    virtual double gpuStartTime() const { return 0; }
    virtual double gpuEndTime() const { return 0; }
};

}  // namespace snoozle::gpu
