#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace snoozle::platform {

// A concurrent queue: items run in submission order on up to `maxThreads` threads, started when
// items wait and no thread is free, each named after the label. Destroying the queue runs what is
// still queued and joins its threads; items must not destroy their own queue.
class WorkQueue {
public:
    WorkQueue(std::string label, std::size_t maxThreads);
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void async(std::function<void()> item);
    const std::string& label() const { return label_; }

private:
    void run();

    const std::string label_;
    const std::size_t maxThreads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> items_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace snoozle::platform
