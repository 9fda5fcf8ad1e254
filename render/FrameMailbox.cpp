/*
 * Both writers swap the slot with a local that outlives the lock scope, so the old frame's
 * destructor runs after the mutex is free.
 */
#include "render/FrameMailbox.h"

namespace snoozle {

void FrameMailbox::put(Frame frame) {
    std::optional<Frame> previous(std::move(frame));
    {
        const std::lock_guard guard(lock_);
        buffer_.swap(previous);
    }
}

std::optional<Frame> FrameMailbox::newest() const {
    const std::lock_guard guard(lock_);
    return buffer_;
}

void FrameMailbox::clear() {
    std::optional<Frame> previous;
    {
        const std::lock_guard guard(lock_);
        buffer_.swap(previous);
    }
}

}  // namespace snoozle
