/*
 * Keeps a process-wide set of window ids behind one mutex, which each function holds for its whole
 * access, so threads may register and query at the same time.
 */
#include "platform/x11/OwnWindows.h"

#include <mutex>
#include <unordered_set>

namespace snoozle::platform {
namespace {

std::mutex& windowsLock() {
    // Built on first use, so other static initialisers can already register windows.
    static std::mutex lock;
    return lock;
}

std::unordered_set<std::uint32_t>& windows() {
    static std::unordered_set<std::uint32_t> set;
    return set;
}

}  // namespace

void registerOwnWindow(std::uint32_t window) {
    const std::lock_guard guard(windowsLock());
    windows().insert(window);
}

void unregisterOwnWindow(std::uint32_t window) {
    const std::lock_guard guard(windowsLock());
    windows().erase(window);
}

bool isRegisteredOwnWindow(std::uint32_t window) {
    const std::lock_guard guard(windowsLock());
    return windows().count(window) != 0;
}

}  // namespace snoozle::platform
