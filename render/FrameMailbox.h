#pragma once

#include <mutex>
#include <optional>

#include "render/Frame.h"

namespace snoozle {

// The newest captured desktop frame: one slot, newest wins. A reader copies the frame out and
// leaves it in place, so it is drawn again until a newer one replaces it. The lock is held only
// for the swap or the copy.
class FrameMailbox final {
public:
    // Replaces the frame; the previous one is released (outside the lock).
    void put(Frame frame);
    // The newest frame, or none.
    std::optional<Frame> newest() const;
    void clear();

private:
    mutable std::mutex lock_;
    std::optional<Frame> buffer_;
};

}  // namespace snoozle
