#pragma once

#include <xcb/shm.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/x11/XConnection.h"

namespace snoozle::platform {

// A System V shared-memory segment attached to the X server (MIT-SHM), which the server reads
// and writes. The client mapping is shared: it stays valid while any holder of `memory()` lives,
// even after the segment was detached from the server.
class ShmSegment {
public:
    // Throws X11Error when the server offers no MIT-SHM or the segment cannot be made.
    ShmSegment(XConnection& connection, std::size_t bytes);
    ~ShmSegment();
    ShmSegment(const ShmSegment&) = delete;
    ShmSegment& operator=(const ShmSegment&) = delete;

    xcb_shm_seg_t id() const { return segment_; }
    std::uint8_t* data() const { return memory_.get(); }
    std::size_t size() const { return size_; }
    const std::shared_ptr<std::uint8_t>& memory() const { return memory_; }

private:
    XConnection& connection_;
    xcb_shm_seg_t segment_ = 0;
    std::size_t size_ = 0;
    std::shared_ptr<std::uint8_t> memory_;
};

}  // namespace snoozle::platform
