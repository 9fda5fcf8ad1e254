#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace snoozle {

// The result of work that finishes later: a value or an error, delivered on the main thread to
// whoever waits for it. Cancelling only raises a flag that the producer checks before it starts
// (from any thread); a cancelled producer delivers `Cancelled`.
template <typename T>
class PendingResult {
public:
    class Cancelled : public std::runtime_error {
    public:
        Cancelled() : std::runtime_error("The operation was cancelled.") {}
    };

    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }
    bool isDone() const { return value_.has_value() || error_ != nullptr; }

    // Main thread; the first delivery wins.
    void resolve(T value) {
        if (isDone()) return;
        value_ = std::move(value);
        finish();
    }
    void reject(std::exception_ptr error) {
        if (isDone()) return;
        error_ = error ? error : std::make_exception_ptr(Cancelled());
        finish();
    }

    // Runs `next` once the result is in, at once when it already is. Main thread.
    void whenDone(std::function<void()> next) {
        if (isDone()) {
            next();
            return;
        }
        waiting_.push_back(std::move(next));
    }

    // The value; rethrows the error. Only once done.
    const T& get() const {
        if (error_) std::rethrow_exception(error_);
        return *value_;
    }

private:
    void finish() {
        auto waiting = std::move(waiting_);
        waiting_.clear();
        for (auto& next : waiting) next();
    }

    std::atomic<bool> cancelled_ = false;
    std::optional<T> value_;
    std::exception_ptr error_;
    std::vector<std::function<void()>> waiting_;
};

}  // namespace snoozle
