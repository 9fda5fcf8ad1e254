#include "app/AppUpdates.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <mutex>
#include <thread>

#include "app/Updater.h"
#include "tests/support/ManualTimers.h"

namespace snoozle {
namespace {

// Revisions pushed by the test, from any thread.
class FakeRevisions final : public CatalogRevisions {
public:
    class FakeTask final : public Task {
    public:
        explicit FakeTask(FakeRevisions& owner) : owner_(owner) {}
        void cancel() override {
            // Shares the mutex that push() holds while it calls the handler, so once cancel()
            // returns no handler call is running or can begin. The mutex is not recursive: a
            // handler must not cancel on the pushing thread.
            std::lock_guard guard(owner_.mutex);
            owner_.handler = nullptr;
            cancelled_ = true;
        }
        bool cancelled() const override { return cancelled_; }

    private:
        // Plain reference: the source has to outlive the task.
        FakeRevisions& owner_;
        bool cancelled_ = false;
    };

    std::unique_ptr<Task> observe(Handler h) override {
        std::lock_guard guard(mutex);
        handler = std::move(h);
        // Counts calls to observe() and is not lowered by cancel().
        ++observers;
        return std::make_unique<FakeTask>(*this);
    }

    // Pushes from a thread of its own, as the subscription does.
    void push(std::int64_t revision) {
        std::thread pusher([this, revision] {
            std::lock_guard guard(mutex);
            if (handler) handler(revision);
        });
        // Joining makes push() synchronous: the handler has returned by now, and only what it
        // queued for the main thread is outstanding.
        pusher.join();
    }

    std::mutex mutex;
    Handler handler;
    int observers = 0;
};

struct Fixture {
    explicit Fixture(std::string bundle, std::optional<std::int64_t> active = std::nullopt) : activeRevision(active) {
        AppUpdates::Dependencies deps;
        deps.bundleIdentifier = std::move(bundle);
        deps.timers = timers.factory();
        deps.revisions = revisions;
        // Reads the member at call time, so the comparison uses the fixture's current value.
        deps.activeRevision = [this] { return activeRevision; };
        deps.makeUpdater = [this] {
            ++updatersMade;
            // No feed configured: the updater exists but cannot check.
            return std::make_unique<Updater>(Updater::Config{}, nullptr, nullptr);
        };
        updates = std::make_unique<AppUpdates>(std::move(deps));
    }

    std::function<void()> refresh() {
        return [this] {
            ++refreshes;
            refreshThreads.push_back(std::this_thread::get_id());
        };
    }

    test::ManualTimers timers;
    std::shared_ptr<FakeRevisions> revisions = std::make_shared<FakeRevisions>();
    std::optional<std::int64_t> activeRevision;
    int updatersMade = 0;
    int refreshes = 0;
    std::vector<std::thread::id> refreshThreads;
    // Declared last so that it is destroyed first, while the timers, the revision source and the
    // members its callbacks reach through this still exist.
    std::unique_ptr<AppUpdates> updates;
};

TEST(AppUpdates, StartsOnlyUnderAReleaseBundleIdentifier) {
    struct Case {
        const char* bundle;
        bool release;
    };
    // The whole identifier must match: sandbox2 and snoozlex extend accepted names and are still
    // refused.
    const Case cases[] = {
        {"com.grelm.snoozle", true},           {"com.grelm.snoozle.sandbox", true},
        {"com.grelm.snoozle.dev", false},      {"com.grelm.snoozle.sandbox2", false},
        {"com.grelm.snoozlex", false},         {"", false},
    };
    for (const auto& c : cases) {
        Fixture f(c.bundle);
        f.updates->start(f.refresh());
        EXPECT_EQ(f.updates->hasUpdater(), c.release) << c.bundle;
        EXPECT_EQ(f.updatersMade, c.release ? 1 : 0) << c.bundle;
        EXPECT_EQ(f.refreshes, c.release ? 1 : 0) << c.bundle;
        EXPECT_EQ(f.updates->subscribed(), c.release) << c.bundle;
        EXPECT_EQ(f.revisions->observers, c.release ? 1 : 0) << c.bundle;
        EXPECT_EQ(f.updates->timerScheduled(), c.release) << c.bundle;
        // Must be an ASSERT, because entries[0] is read next.
        ASSERT_EQ(f.timers.entries.size(), c.release ? 1u : 0u) << c.bundle;
        if (c.release) {
            EXPECT_EQ(f.timers.entries[0]->interval, 120.0);
            EXPECT_TRUE(f.updates->updater()->started());
        }
    }
}

TEST(AppUpdates, TheTimerRefreshesOnEveryFiring) {
    Fixture f("com.grelm.snoozle.sandbox");
    f.updates->start(f.refresh());
    // One refresh from start() plus three firings gives 4.
    f.timers.fire(3);
    EXPECT_EQ(f.refreshes, 4);
}

TEST(AppUpdates, RefreshesOnlyForANewerPushedRevisionOnTheMainThread) {
    struct Case {
        std::optional<std::int64_t> active;
        std::int64_t pushed;
        bool refresh;
    };
    // A missing active revision compares like 0: a push of 0 or -3 is ignored, a push of 1
    // refreshes.
    const Case cases[] = {
        {5, 5, false}, {5, 6, true}, {5, 4, false}, {std::nullopt, 0, false}, {std::nullopt, 1, true},
        {std::nullopt, -3, false}, {0, 1, true},
    };
    for (const auto& c : cases) {
        Fixture f("com.grelm.snoozle", c.active);
        f.updates->start(f.refresh());
        // Drops the refresh made directly by start(), so the thread check below covers just the
        // pushed one.
        f.refreshThreads.clear();
        f.revisions->push(c.pushed);
        EXPECT_EQ(f.refreshes, 1) << "the hop to the main thread is queued";
        QCoreApplication::processEvents();
        EXPECT_EQ(f.refreshes, c.refresh ? 2 : 1) << c.pushed;
        for (const auto& id : f.refreshThreads) EXPECT_EQ(id, std::this_thread::get_id());
    }
}

TEST(AppUpdates, StopEndsTheTimerAndTheSubscriptionButKeepsTheUpdater) {
    Fixture f("com.grelm.snoozle");
    f.updates->start(f.refresh());
    f.updates->stop();
    EXPECT_FALSE(f.updates->timerScheduled());
    EXPECT_EQ(f.timers.liveCount(), 0);
    // subscribed() stays true after stop(), because the cancelled subscription is still held;
    // subscriptionCancelled() tells the two states apart.
    EXPECT_TRUE(f.updates->subscribed());
    EXPECT_TRUE(f.updates->subscriptionCancelled());
    EXPECT_TRUE(f.updates->hasUpdater());
    // Cancelling cleared the fake's handler, so this push finds nobody to call and the count stays
    // at the one refresh from start().
    f.revisions->push(99);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.refreshes, 1);
}

TEST(AppUpdates, StopBeforeStartDoesNothing) {
    Fixture f("com.grelm.snoozle");
    f.updates->stop();
    EXPECT_FALSE(f.updates->subscribed());
    EXPECT_FALSE(f.updates->timerScheduled());
    EXPECT_FALSE(f.updates->hasUpdater());
}

TEST(AppUpdates, ARefreshQueuedBeforeDestructionNeverRuns) {
    Fixture f("com.grelm.snoozle");
    f.updates->start(f.refresh());
    f.revisions->push(10);
    // Destroys the object while the pushed refresh is queued but not yet delivered; running it
    // afterwards would call into a dead object.
    f.updates.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.refreshes, 1);
}

TEST(AppUpdates, CheckingForUpdatesOutsideAReleaseBuildAsksNoUpdater) {
    Fixture f("com.grelm.snoozle.dev");
    f.updates->start(f.refresh());
    // There is no updater to ask here, so the call has to return without creating one.
    f.updates->checkForUpdates();
    EXPECT_FALSE(f.updates->canCheckForUpdates());
    EXPECT_EQ(f.updatersMade, 0);
    EXPECT_EQ(f.refreshes, 0);
}

TEST(AppUpdates, RevisionDecision) {
    EXPECT_FALSE(AppUpdates::revisionIsNewer(5, 5));
    EXPECT_TRUE(AppUpdates::revisionIsNewer(5, 6));
    EXPECT_FALSE(AppUpdates::revisionIsNewer(std::nullopt, 0));
    EXPECT_TRUE(AppUpdates::revisionIsNewer(std::nullopt, 1));
}

}  // namespace
}  // namespace snoozle
