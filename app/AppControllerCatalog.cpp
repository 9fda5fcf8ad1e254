// Catalog refresh and activation, and the launch pack install.
#include <QPointer>

#include <exception>

#include "app/AppController.h"
#include "app/AppEnvironment.h"
#include "app/EffectPoster.h"
#include "app/MainThread.h"
#include "app/MenuModel.h"
#include "platform/Log.h"

namespace snoozle {
namespace {

// Rethrowing is how the message of a stored exception is reached. One that is not derived from
// std::exception gets a fixed text.
std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

constexpr const char* cancelledText = "The operation was cancelled.";

}  // namespace

// One run of the refresh sequence.
struct AppController::CatalogTask {
    // The controller and the worker share the task, so the worker can still read its stop state
    // after the controller has let go of it.
    std::stop_source stop;
};

void AppController::logCatalogError(const std::string& line) {
    if (services_.catalogLog) {
        services_.catalogLog(line);
    } else {
        logger_.error(line);
    }
}

bool AppController::isIdleForCatalog() const {
    if (hasOverlayWindow() || hasCaptureTask()) return false;
    // A presentation going down, say from 0.8 to 0, means the lid is still returning; equal ends,
    // such as 0 and 0, do not block.
    if (state_.isClosing || state_.presentation.from > state_.presentation.to) return false;
    return !ui_->playback() && !ui_->isDemoRunning();
}

void AppController::refreshCatalog() {
    // One run at a time: a call made during a run is dropped, not queued.
    if (catalogTask_) return;
    if (isUIPreview_) return;
    if (!AppEnvironment::updatableBundles().contains(services_.bundleIdentifier)) return;
    // A catalog already fetched is tried before another one is requested. If the application is
    // busy, it keeps waiting.
    if (pendingCatalog_) {
        applyPendingCatalog();
        return;
    }
    // A waiting pack gets its chance too, but does not hold back the fetch that follows.
    if (packEngine_ || packInstalledWaiting_) applyPendingCatalog();
    const std::shared_ptr<CatalogService> service = services_.catalog;
    if (!service) return;
    // The fetch starts from the revision the model holds, or from 0 when it has no catalog.
    const std::int64_t after = ui_->catalog() ? ui_->catalog()->release().revision : 0;

    auto task = std::make_shared<CatalogTask>();
    // Stored before the run starts: without a background runner the whole run happens inside this
    // call, and its result is matched against catalogTask_.
    catalogTask_ = task;
    QPointer<AppController> weak(this);
    // The worker's way back. Results cross to the main thread, where weak is checked before the
    // controller is touched. A call with neither an error nor a pending catalog just ends the run.
    const auto finish = [weak, task](std::optional<std::string> error, std::optional<PendingCatalog> pending) {
        postToMainThread([weak, task, error = std::move(error), pending = std::move(pending)]() mutable {
            if (!weak) return;
            weak->catalogRefreshEnded(task, std::move(error), std::move(pending));
        });
    };
    // The service and the runner are captured as copies, so the worker never reads the
    // controller's members.
    auto run = [service, task, after, finish, runner = services_.runInBackground] {
        const std::stop_token stop = task->stop.get_token();
        std::optional<CatalogService::Prepared> prepared;
        try {
            prepared = service->fetch(after, stop);
            if (!prepared) {
                finish(std::nullopt, std::nullopt);
                return;
            }
            const std::string version = prepared->snapshot.release().paidVersion;
            service->installPack(version, prepared->snapshot, stop);
            // A stop requested during the install ends the run here, before an engine is built.
            if (stop.stop_requested()) {
                finish(std::string(cancelledText), std::nullopt);
                return;
            }
            const auto pack = service->installedPack(version);
            // The engine is built on a task of its own.
            auto build = [service, pack, prepared = std::move(*prepared), finish]() mutable {
                try {
                    auto engine = service->buildEngine(pack, prepared.snapshot);
                    if (!engine) throw std::runtime_error("Vulkan is unavailable on this computer.");
                    finish(std::nullopt, PendingCatalog{std::move(prepared), std::move(engine)});
                } catch (...) {
                    finish(describe(std::current_exception()), std::nullopt);
                }
            };
            if (runner) {
                runner(std::move(build));
            } else {
                build();
            }
        } catch (...) {
            finish(describe(std::current_exception()), std::nullopt);
        }
    };
    if (services_.runInBackground) {
        services_.runInBackground(std::move(run));
    } else {
        run();
    }
}

void AppController::catalogRefreshEnded(const std::shared_ptr<CatalogTask>& task, std::optional<std::string> error,
                                        std::optional<PendingCatalog> pending) {
    // Logged before the identity check, so the error of a cancelled run is recorded as well.
    if (error) logCatalogError("Catalog refresh: " + *error);
    if (catalogTask_ != task) return;  // cancelled at termination
    // catalogTask_ stays set while the catalog is applied, so a refresh triggered meanwhile
    // returns early. It is cleared even if applying has to wait for an idle moment.
    if (pending) {
        pendingCatalog_ = std::move(pending);
        applyPendingCatalog();
    }
    catalogTask_.reset();
}

void AppController::cancelCatalogTask() {
    // The request is cooperative: the worker may run on for a while, but its result no longer
    // matches the cleared catalogTask_.
    if (catalogTask_) catalogTask_->stop.request_stop();
    catalogTask_.reset();
}

// While the application is busy this changes nothing and leaves the waiting work for a later call.
// A pending catalog goes ahead of a pack engine, which it makes outdated.
void AppController::applyPendingCatalog() {
    if (!isIdleForCatalog()) return;
    if (!pendingCatalog_) {
        applyPackEngine();
        return;
    }
    const std::shared_ptr<CatalogService> service = services_.catalog;
    // Taken out up front. If the write below fails, this catalog is dropped; the model keeps its
    // old revision, so a later refresh asks from there again.
    PendingCatalog pending = std::move(*pendingCatalog_);
    pendingCatalog_.reset();

    try {
        // Saved before it is activated, so a failed write leaves the old catalog in use.
        service->writeActive(pending.content.envelope);
    } catch (const std::exception& error) {
        logCatalogError(std::string("Activate catalog: ") + error.what());
        return;
    }
    service->replaceActive(pending.content.snapshot);
    // A pack engine built for the old catalog is outdated too.
    packEngine_.reset();
    packInstalledWaiting_ = false;

    // The model needs the new catalog before catalogModes is read for the selection fix-up below.
    ui_->setCatalog(pending.content.snapshot);
    clearRandomSelection();
    if (!preview_) std::terminate();  // built at launch, kept for the process
    preview_->replaceEngine(pending.engine);
    ui_->setInstalledModes(pending.engine->installedModes());
    // An overlay engine prepared for the old catalog must not serve the new one. prepareOverlay
    // runs further down, once the selection is settled.
    if (preparedEngine_) preparedEngine_->cancel();
    preparedEngine_.reset();

    // Selection fix-up.
    const std::vector<EffectMode> modes = ui_->catalogModes();
    const bool present = std::any_of(modes.begin(), modes.end(),
                                     [&](const EffectMode& mode) { return mode == EffectMode(style_); });
    if (!present && !modes.empty()) {
        // Takes the first listed mode with a card in the new catalog: if A has none and B has one,
        // B is selected. A mode without a fold style ends the search. changeStyle does not switch
        // the effect, so the effect mode is set separately and stays off while the effect is
        // disabled.
        for (const auto& mode : modes) {
            if (!mode.foldStyle) break;
            if (!pending.content.snapshot.card(*mode.foldStyle)) continue;
            changeStyle(*mode.foldStyle);
            ui_->setSelectedMode(mode);
            ui_->setEffectMode(enabled_ ? ui_->selectedMode() : EffectMode::off());
            break;
        }
    }
    if (ui_->inspected()) {
        const auto& inspected = *ui_->inspected();
        if (std::find(modes.begin(), modes.end(), inspected) == modes.end()) ui_->setInspected(std::nullopt);
    }

    ui_->setPosters({});
    EffectPoster::clearFallbacks();  // the new catalog may bring other gallery animations
    if (!effectMenuItems_.empty() && statusMenu_) rebuildEffects(*statusMenu_);
    prepareOverlay();
    updateStylePreview(false);
    renderPosters(std::nullopt);
}

// ---- launch pack install ---------------------------------------------------------------------

void AppController::startLaunchPackInstall() {
    const std::shared_ptr<CatalogService> service = services_.catalog;
    if (!service) return;
    QPointer<AppController> weak(this);
    auto run = [service, weak] {
        try {
            // The empty stop token can never be triggered, so cancelCatalogTask does not end this
            // install.
            service->installPack(std::nullopt, service->active(), {});
        } catch (const std::exception&) {
            return;  // the next launch or a newer catalog tries again
        }
        postToMainThread([weak] {
            if (weak) weak->packInstalled();
        });
    };
    if (services_.runInBackground) {
        services_.runInBackground(std::move(run));
    } else {
        run();
    }
}

void AppController::packInstalled() {
    // The flag stays set when the application is busy, and a later applyPendingCatalog call picks
    // it up.
    packInstalledWaiting_ = true;
    applyPendingCatalog();
}

// Works in two passes. The first turns the waiting flag into an engine build; when that ends,
// applyPendingCatalog leads back here with packEngine_ set, and the engine is swapped in.
void AppController::applyPackEngine() {
    if (packEngine_) {
        // The member is emptied before the swap, so a nested call cannot install the same engine
        // twice, while the local pointer keeps it alive.
        const std::shared_ptr<CatalogEngine> engine = std::move(packEngine_);
        packEngine_.reset();
        if (!preview_) std::terminate();
        preview_->replaceEngine(engine);
        ui_->setInstalledModes(engine->installedModes());
        stopCapture();  // nothing is on screen here; a pending catalog gets its chance
        if (preparedEngine_) preparedEngine_->cancel();
        preparedEngine_.reset();
        prepareOverlay();
        ui_->setInspected(std::nullopt);
        updateStylePreview(false);
        ui_->setPosters({});
        renderPosters(std::nullopt);
        return;
    }
    // An install that ends during a build leaves the flag set, so a later call can start another
    // build.
    if (!packInstalledWaiting_ || packEngineBuilding_) return;
    // The pack-installed handler, once the application is idle: an engine with the pack.
    packInstalledWaiting_ = false;
    packEngineBuilding_ = true;
    const std::shared_ptr<CatalogService> service = services_.catalog;
    QPointer<AppController> weak(this);
    auto build = [service, weak] {
        std::shared_ptr<CatalogEngine> engine;
        try {
            const auto active = service->active();
            engine = service->buildEngine(service->installedPack(std::nullopt), active);
        } catch (const std::exception&) {
            engine.reset();
        }
        postToMainThread([weak, engine] {
            if (!weak) return;
            // Cleared before the result is looked at, so a failed build does not block later ones.
            // After a failure the preview keeps the engine it has.
            weak->packEngineBuilding_ = false;
            if (!engine) return;
            // If the application became busy during the build, the engine stays here until a later
            // applyPendingCatalog call finds it idle.
            weak->packEngine_ = engine;
            weak->applyPendingCatalog();
        });
    };
    if (services_.runInBackground) {
        services_.runInBackground(std::move(build));
    } else {
        build();
    }
}

}  // namespace snoozle
