/*
 * Starts update checks and catalog refreshes for bundle identifiers that may update, and ties the
 * refreshes to one callback. start() calls it at once, then from a timer, and for a newer pushed
 * revision through the hop, since revisions may arrive on another thread. stop() ends the timer
 * and the subscription; the destructor cancels the subscription and then closes the hop.
 */
#include "app/AppUpdates.h"

#include "app/AppEnvironment.h"
#include "app/Updater.h"
#include "catalog/LiveCatalog.h"

namespace snoozle {

AppUpdates::AppUpdates()
    : AppUpdates(Dependencies{
          AppEnvironment::bundleIdentifier(),
          platform::mainLoopTimers(),
          CatalogRevisions::standard(),
          []() -> std::optional<std::int64_t> {
              const auto active = LiveCatalog::active();
              if (!active) return std::nullopt;
              return active->release().revision;
          },
          [] { return Updater::standard(); },
      }) {}

AppUpdates::AppUpdates(Dependencies dependencies)
    : deps_(std::move(dependencies)), hop_(std::make_shared<platform::MainThreadHop>()) {}

AppUpdates::~AppUpdates() {
    if (subscription_) subscription_->cancel();
    hop_->close();
}

bool AppUpdates::revisionIsNewer(std::optional<std::int64_t> active, std::int64_t pushed) {
    // With revision 7 active, 8 is newer but 7 is not; without a catalog 1 passes and 0 does not.
    return active ? pushed > *active : pushed >= 1;
}

void AppUpdates::start(std::function<void()> refresh) {
    // Leaving here keeps updater, subscription and timer null, so the state queries answer false.
    if (!AppEnvironment::updatableBundles().contains(deps_.bundleIdentifier)) return;

    if (deps_.makeUpdater) updater_ = deps_.makeUpdater();
    if (updater_) {
        updater_->startUpdater();
        if (updater_->canCheckForUpdates()) updater_->checkForUpdatesInBackground();
    }

    if (refresh) refresh();

    if (deps_.revisions) {
        // The handler captures copies and the shared hop, not this object, because it may run on
        // another thread.
        subscription_ = deps_.revisions->observe(
            [hop = hop_, activeRevision = deps_.activeRevision, refresh](std::int64_t revision) {
                const auto active = activeRevision ? activeRevision() : std::nullopt;
                if (!revisionIsNewer(active, revision)) return;
                hop->post([refresh] {
                    if (refresh) refresh();
                });
            });
    }

    if (deps_.timers)
        retry_ = deps_.timers(refreshInterval, refreshInterval * 0.1, [refresh] {
            if (refresh) refresh();
        });
}

void AppUpdates::stop() {
    retry_.reset();
    if (subscription_) subscription_->cancel();
}

bool AppUpdates::subscriptionCancelled() const { return subscription_ && subscription_->cancelled(); }

bool AppUpdates::canCheckForUpdates() const { return updater_ && updater_->canCheckForUpdates(); }

void AppUpdates::checkForUpdates() {
    if (updater_) updater_->checkForUpdates();
}

}  // namespace snoozle
