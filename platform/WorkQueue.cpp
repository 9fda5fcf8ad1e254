#include "platform/WorkQueue.h"

#include <pthread.h>

#include <algorithm>

namespace snoozle::platform {

WorkQueue::WorkQueue(std::string label, std::size_t maxThreads)
    : label_(std::move(label)), maxThreads_(std::max<std::size_t>(1, maxThreads)) {}

WorkQueue::~WorkQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void WorkQueue::async(std::function<void()> item) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(item));
    // More items waiting than threads waiting for them: another thread, while the limit allows.
    if (items_.size() > idle_ && threads_.size() < maxThreads_) threads_.emplace_back([this] { run(); });
    wake_.notify_one();
}

void WorkQueue::run() {
    // Thread names hold at most 15 bytes.
    pthread_setname_np(pthread_self(), label_.substr(0, 15).c_str());
    std::unique_lock lock(mutex_);
    while (true) {
        if (items_.empty()) {
            if (stopping_) return;
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !items_.empty(); });
            --idle_;
            continue;
        }
        auto item = std::move(items_.front());
        items_.pop_front();
        lock.unlock();
        item();
        item = nullptr;  // whatever the item held goes before the lock is taken again
        lock.lock();
    }
}

}  // namespace snoozle::platform
