#pragma once

#include <cstddef>
#include <memory>

#include "gpu/CommandBuffer.h"

namespace snoozle::gpu {

// Hands out command buffers from a fixed ring of slots. A slot is free again once its buffer
// completed (or was dropped uncommitted); commandBuffer() never waits for one.
class CommandQueue {
public:
    virtual ~CommandQueue() = default;

    // Null when every slot is in use: the caller skips the frame.
    virtual std::shared_ptr<CommandBuffer> commandBuffer() = 0;

    virtual std::size_t maxCommandBufferCount() const = 0;
};

}  // namespace snoozle::gpu
