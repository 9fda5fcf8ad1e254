/*
 * Checks that a work queue runs what it is given, keeps to its thread limit and really uses more
 * than one thread. The first test floods a queue of three threads with counting items and reads
 * the totals after its destructor has joined them. The second gives two threads items that block
 * until both have started.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/WorkQueue.h"

namespace snoozle::platform {
namespace {

TEST(WorkQueueTest, RunsEveryItemOnNamedThreadsWithinTheLimit) {
    std::mutex mutex;
    std::set<std::string> names;
    std::atomic<int> active = 0, peak = 0, done = 0;
    {
        WorkQueue queue("Snoozle.plate-decode", 3);
        EXPECT_EQ(queue.label(), "Snoozle.plate-decode");
        for (int i = 0; i < 200; ++i)
            queue.async([&] {
                // Raises the peak without a lock. When the exchange fails, compare_exchange_weak
                // reloads `seen`, so the loop ends once the peak is at least `now`.
                const int now = ++active;
                int seen = peak;
                while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                }
                char name[16] = {};
                pthread_getname_np(pthread_self(), name, sizeof name);
                {
                    std::lock_guard lock(mutex);
                    names.insert(name);
                }
                std::this_thread::yield();
                --active;
                ++done;
            });
    }  // the destructor runs what is queued, then joins
    EXPECT_EQ(done, 200);
    EXPECT_LE(peak, 3);
    // Linux thread names hold 15 characters plus the terminator, so the label is cut after
    // "plate-d".
    EXPECT_EQ(names, (std::set<std::string>{"Snoozle.plate-d"}));
}

TEST(WorkQueueTest, ItemsRunSideBySide) {
    // Two items that each wait for the other can only finish on two threads.
    WorkQueue queue("pair", 2);
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    std::atomic<int> finished = 0;
    for (int i = 0; i < 2; ++i)
        queue.async([&] {
            std::unique_lock lock(mutex);
            ++arrived;
            changed.notify_all();
            changed.wait(lock, [&] { return arrived == 2; });
            ++finished;
        });
    std::unique_lock lock(mutex);
    // Nothing notifies after `finished` rises, so waiting for that alone could sleep for good.
    // Both arrivals end the wait, and the loop below polls for the rest.
    changed.wait(lock, [&] { return finished == 2 || arrived == 2; });
    lock.unlock();
    while (finished < 2) std::this_thread::yield();
    EXPECT_EQ(finished, 2);
}

}  // namespace
}  // namespace snoozle::platform
