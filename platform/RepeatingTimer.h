#pragma once

#include <functional>
#include <memory>

namespace snoozle::platform {

// A repeating timer on the main thread's event loop. It stops when destroyed.
class RepeatingTimer {
public:
    virtual ~RepeatingTimer() = default;
};

// Makes a started timer that calls `tick` every `intervalSeconds`; `toleranceSeconds` tells how
// late a tick may come, so that the system can coalesce wake-ups.
using TimerFactory = std::function<std::unique_ptr<RepeatingTimer>(double intervalSeconds, double toleranceSeconds,
                                                                   std::function<void()> tick)>;

// Timers on the Qt event loop of the calling thread.
TimerFactory mainLoopTimers();

}  // namespace snoozle::platform
