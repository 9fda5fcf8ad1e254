#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/CatalogRevisions.h"
#include "platform/MainThreadHop.h"
#include "platform/RepeatingTimer.h"

namespace snoozle {

class Updater;

// Keeps a release build current: runs the update check against the signed release feed and keeps
// the effect catalog fresh (a refresh at start, on every newer pushed revision and every 120 s).
// Does nothing under a bundle identifier outside AppEnvironment::updatableBundles(). Main thread.
class AppUpdates {
public:
    struct Dependencies {
        std::string bundleIdentifier;                    // this build's identifier ("" when none)
        platform::TimerFactory timers;                   // the 120 s refresh timer
        std::shared_ptr<CatalogRevisions> revisions;     // pushed catalog revisions
        // The release revision of the active catalog, read under the catalog lock; none without a catalog.
        std::function<std::optional<std::int64_t>()> activeRevision;
        std::function<std::unique_ptr<Updater>()> makeUpdater;
    };

    // The application's own: Info.json, main-loop timers, the live catalog, the release feed.
    AppUpdates();
    explicit AppUpdates(Dependencies dependencies);
    ~AppUpdates();
    AppUpdates(const AppUpdates&) = delete;
    AppUpdates& operator=(const AppUpdates&) = delete;

    static constexpr double refreshInterval = 120.0;

    // Once per run. `refresh` is called on the main thread only (the controller's catalog refresh,
    // holding the controller weakly).
    void start(std::function<void()> refresh);
    // Stops the refresh timer and cancels the revision subscription; the updater stays.
    void stop();

    // Whether the updater exists (started in a release build).
    bool hasUpdater() const { return updater_ != nullptr; }
    // Whether an update check can run now: an updater exists, a feed is configured and no check
    // runs. (The "Check for Updates…" item itself stays enabled: it also refreshes the catalog.)
    bool canCheckForUpdates() const;
    // The user's "Check for Updates…": when an updater exists, asks it for a check whose outcome is
    // shown to the user. The caller refreshes the catalog afterwards in any case.
    void checkForUpdates();

    // The decision of the revision handler: refresh when `pushed` is newer than the active catalog
    // (any revision from 1 up without a catalog).
    static bool revisionIsNewer(std::optional<std::int64_t> active, std::int64_t pushed);

    // Inspection.
    bool subscribed() const { return subscription_ != nullptr; }
    bool subscriptionCancelled() const;
    bool timerScheduled() const { return retry_ != nullptr; }
    Updater* updater() const { return updater_.get(); }

private:
    Dependencies deps_;
    std::unique_ptr<Updater> updater_;
    std::unique_ptr<CatalogRevisions::Task> subscription_;
    std::unique_ptr<platform::RepeatingTimer> retry_;
    std::shared_ptr<platform::MainThreadHop> hop_;
};

}  // namespace snoozle
