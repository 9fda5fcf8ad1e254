/*
 * Hands out timers that run on no clock: the factory records each one as a shared entry and
 * returns a handle, and a test calls the recorded ticks itself. Destroying the handle only marks
 * the entry dead, so what was asked for stays readable afterwards.
 */
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/RepeatingTimer.h"

namespace snoozle::test {

// Timers that fire only when the test says so.
class ManualTimers {
public:
    struct Entry {
        double interval = 0;
        double tolerance = 0;
        std::function<void()> tick;
        bool alive = true;
    };

    // The returned function captures this, so the ManualTimers object must outlive every call to
    // it.
    platform::TimerFactory factory() {
        return [this](double interval, double tolerance, std::function<void()> tick) {
            auto entry = std::make_shared<Entry>(Entry{interval, tolerance, std::move(tick)});
            entries.push_back(entry);
            return std::make_unique<Handle>(entry);
        };
    }

    // Fires every live timer once.
    void fire(int times = 1) {
        for (int i = 0; i < times; ++i) {
            // A tick may create timers, which would grow entries during the loop; the copy keeps
            // iteration valid and leaves new timers for the next round. Checking alive just before
            // each call skips a timer that an earlier tick destroyed.
            const auto snapshot = entries;
            for (const auto& entry : snapshot)
                if (entry->alive) entry->tick();
        }
    }

    int liveCount() const {
        int n = 0;
        for (const auto& entry : entries) n += entry->alive ? 1 : 0;
        return n;
    }

    std::vector<std::shared_ptr<Entry>> entries;

private:
    struct Handle final : platform::RepeatingTimer {
        explicit Handle(std::shared_ptr<Entry> e) : entry(std::move(e)) {}
        ~Handle() override { entry->alive = false; }
        std::shared_ptr<Entry> entry;
    };
};

}  // namespace snoozle::test
