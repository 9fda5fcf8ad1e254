/*
 * Provides two revision sources behind one interface: one that never calls its handler and one
 * that runs the subscription on its own thread. The returned task owns that thread, so dropping
 * the task ends the subscription just as cancel() does. cancel() sets the flag, requests a stop
 * and then waits for the thread.
 */
#include "app/CatalogRevisions.h"

#include <atomic>
#include <thread>

#include "catalog/CatalogSubscription.h"

namespace snoozle {
namespace {

class NoRevisions final : public CatalogRevisions {
    class Idle final : public Task {
    public:
        void cancel() override { cancelled_ = true; }
        bool cancelled() const override { return cancelled_; }

    private:
        bool cancelled_ = false;
    };

public:
    std::unique_ptr<Task> observe(Handler) override { return std::make_unique<Idle>(); }
};

// The subscription on a thread of its own; cancelling closes the socket and waits for the thread.
class PushedRevisions final : public CatalogRevisions {
    class Running final : public Task {
    public:
        explicit Running(Handler handler)
            : thread_([handler = std::move(handler)](std::stop_token stop) {
                  CatalogSubscription::observe(handler, stop);
              }) {}
        ~Running() override { cancel(); }
        void cancel() override {
            cancelled_ = true;
            thread_.request_stop();
            // A handler that cancels its own task runs on this very thread, which cannot join
            // itself. After an earlier join joinable() is false, so a repeated cancel passes.
            if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
        }
        bool cancelled() const override { return cancelled_; }

    private:
        std::atomic<bool> cancelled_{false};
        std::jthread thread_;
    };

public:
    std::unique_ptr<Task> observe(Handler handler) override { return std::make_unique<Running>(std::move(handler)); }
};

}  // namespace

std::shared_ptr<CatalogRevisions> CatalogRevisions::none() { return std::make_shared<NoRevisions>(); }

std::shared_ptr<CatalogRevisions> CatalogRevisions::standard() { return std::make_shared<PushedRevisions>(); }

}  // namespace snoozle
