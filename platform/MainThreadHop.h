#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace snoozle::platform {

// Carries calls from any thread onto the thread that made the hop (the main thread) while its owner
// lives: after close(), posted calls are dropped, and calls already queued never run.
class MainThreadHop {
public:
    void post(std::function<void()> call) {
        std::lock_guard guard(mutex_);
        if (context_) QMetaObject::invokeMethod(context_.get(), std::move(call), Qt::QueuedConnection);
    }

    void close() {
        std::unique_ptr<QObject> gone;
        std::lock_guard guard(mutex_);
        gone = std::move(context_);
    }

private:
    std::mutex mutex_;
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
};

}  // namespace snoozle::platform
