/*
 * Creates a System V shared memory segment, maps it into this process and attaches the X server to
 * it, so that both sides reach the same bytes. The constructor either completes all three steps or
 * throws.
 */
#include "platform/x11/ShmSegment.h"

#include <sys/ipc.h>
#include <sys/shm.h>

namespace snoozle::platform {

ShmSegment::ShmSegment(XConnection& connection, std::size_t bytes) : connection_(connection), size_(bytes) {
    xcb_connection_t* c = connection.get();
    if (!connection.hasExtension(&xcb_shm_id)) throw X11Error("The X server offers no shared memory images.");
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) throw X11Error("Could not make a shared memory segment.");
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        // Nothing is attached yet, so without this the segment would outlive the process.
        shmctl(id, IPC_RMID, nullptr);
        throw X11Error("Could not map a shared memory segment.");
    }
    // The mapping ends with the last copy of the pointer, not necessarily with this object.
    memory_ = std::shared_ptr<std::uint8_t>(static_cast<std::uint8_t*>(address), [](std::uint8_t* p) { shmdt(p); });

    segment_ = xcb_generate_id(c);
    // Waits for the server's answer, because the server has to be attached before the segment is
    // marked for removal.
    XReply<xcb_generic_error_t> error(xcb_request_check(c, xcb_shm_attach_checked(c, segment_, id, 0)));
    // Marked for removal at once: the segment goes away when both sides have detached, also
    // when this process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (error || connection.hasError()) {
        segment_ = 0;
        throw X11Error("The X server could not attach a shared memory segment.");
    }
}

ShmSegment::~ShmSegment() {
    if (segment_ && !connection_.hasError()) xcb_shm_detach(connection_.get(), segment_);
}

}  // namespace snoozle::platform
