/*
 * Takes the application from construction through start-up to termination. The constructor settles
 * services and defaults; applicationDidFinishLaunching then restores the stored settings, builds
 * the preview and the main window, and connects usage, updates, lid samples and system events to
 * the controller. The order matters: the restored style feeds the window build, and isReady_ turns
 * true only after that build succeeded, which lets the reopen and activation callbacks act.
 * Closing the window merely hides it and pauses the preview, while termination stops running work
 * before the destructor releases the objects.
 */
#include "app/AppController.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>

#include "app/AppEnvironment.h"
#include "app/LocalKeyMonitor.h"
#include "lid/EffectCategory.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

namespace snoozle {

namespace {

// `owner` keeps the store alive and the returned pointer borrows from it, so defaults_ can point
// either here or to a store the controller does not own.
platform::UserDefaults* previewDefaults(const std::string& bundleIdentifier,
                                        std::unique_ptr<platform::UserDefaults>& owner) {
    // A suite of its own keeps UI-preview runs out of the application's stored settings. With an
    // empty bundle identifier the file is snoozle.ui-preview.json in the configuration folder.
    const std::string suite = (bundleIdentifier.empty() ? std::string("snoozle") : bundleIdentifier) + ".ui-preview";
    owner = std::make_unique<platform::UserDefaults>(platform::configFolder() / (suite + ".json"));
    return owner.get();
}

}  // namespace

AppController::AppController(bool uiPreview, AppServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), logger_(platform::Log::effect()), isUIPreview_(uiPreview),
      state_(MotionSettings(), FoldStyle::Case::duo) {
    // Filled in here so that start-up, sensor() and termination can use the sensor without a null
    // check.
    if (!services_.sensor) services_.sensor = std::make_unique<LidSensor>();
    // The UI-preview mode ignores a passed-in store; otherwise that store wins over the standard
    // one.
    defaults_ = uiPreview ? previewDefaults(services_.bundleIdentifier, ownDefaults_)
                          : (services_.defaults ? services_.defaults : &platform::UserDefaults::standard());
    ui_ = std::make_unique<AppUIModel>(services_.activeCatalog ? services_.activeCatalog() : std::nullopt);
}

AppController::~AppController() {
    // buildWindows made this controller the model's action handler. Cutting the link first keeps
    // the model from calling into a controller that is being torn down.
    if (ui_) ui_->setActions(nullptr);
    // The window shows the model and the preview: it goes before them.
    mainWindow_.reset();
    // services_ is declared first and so destroyed last: the sensor outlives the model and the
    // state, and its callback must be gone before they are.
    if (services_.sensor) services_.sensor->onSample = nullptr;
}

bool AppController::hasArgument(const std::string& argument) const {
    return std::find(services_.arguments.begin(), services_.arguments.end(), argument) != services_.arguments.end();
}

double AppController::now() const { return services_.now ? services_.now() : 0.0; }

std::optional<EffectMode> AppController::firstUsableCatalogMode() const {
    for (const auto& mode : ui_->catalogModes()) {
        if (ui_->isUsable(mode)) return mode;
    }
    return std::nullopt;
}

// ---- start-up ------------------------------------------------------------------------------

void AppController::applicationDidFinishLaunching() {
    if (services_.startCrashReporting) services_.startCrashReporting();

    // Launched from the login autostart entry.
    launchedAsLoginItem_ = hasArgument("--login-item");

    // Default-effect migration: the build's review effect (or Duo) becomes the style once.
    if (defaults_->integerValue("effectVersion").value_or(0) <= 1) {
        // Reached when the stored version is missing, 0 or 1. An absent or unknown review effect
        // gives Duo, and storing version 2 keeps the next launch from overwriting the user's
        // style.
        const auto review = services_.info ? services_.info("SnoozleReviewEffect") : std::nullopt;
        const auto reviewStyle = review ? FoldStyle::fromRawValue(*review) : std::nullopt;
        defaults_->set("style", reviewStyle ? reviewStyle->cardID() : std::string("Duo"));
        defaults_->set("effectVersion", 2);
    }

    // Comes before buildWindows, which reads style_ and the model's selected mode to set up the
    // preview.
    restoreSettings();

    // A failed build ends start-up here: the alert shows the reason, the application is told to
    // terminate, and isReady_ stays false.
    try {
        buildWindows();
    } catch (const std::exception& error) {
        if (services_.windows) {
            services_.windows->showAlert("Snoozle", error.what());
            services_.windows->terminate();
        }
        return;
    }

    // Services may hold the callbacks below longer than the controller lives. The QPointer turns
    // null when the controller is destroyed, so a late call does nothing.
    QPointer<AppController> weak(this);
    if (!isUIPreview_ && services_.usage) {
        // The snapshot is built when the service asks, so it reports the choices of that moment.
        // Favorites without a fold style are left out, and sorting by card ID makes the list
        // independent of the set's own order.
        services_.usage->start([weak]() -> UsageStatistics::Snapshot {
            if (!weak) return {};
            UsageStatistics::Snapshot snapshot;
            snapshot.selected = weak->style_.cardID();
            snapshot.random = weak->ui_->randomMode();
            for (const auto& mode : weak->ui_->favorites()) {
                if (mode.foldStyle) snapshot.favorites.push_back(mode.foldStyle->cardID());
            }
            std::sort(snapshot.favorites.begin(), snapshot.favorites.end());
            return snapshot;
        });
    }

    buildMenu();
    installHotKeys();
    startLaunchPackInstall();
    isReady_ = true;

    if (!isUIPreview_ && services_.updates) {
        services_.updates->start([weak] {
            if (weak) weak->refreshCatalog();
        });
    }

    // Start-up goes no further in the UI-preview mode, so the sensor is not started and system
    // events are not observed.
    if (isUIPreview_) {
        showMainWindow();
        applyUIPreviewSwitches();
        return;
    }

    // The handler is set before the sensor starts so that the first sample is not lost.
    services_.sensor->onSample = [weak](std::optional<double> angle) {
        if (weak) weak->sensorChanged(angle);
    };
    services_.sensor->start();

    refreshWallpaper();

    if (services_.systemEvents) {
        SystemEvents::Handlers handlers;
        handlers.activeSpaceChanged = [weak] { if (weak) weak->refreshWallpaper(); };
        handlers.willSleep = [weak] { if (weak) weak->willSleep(); };
        handlers.didWake = [weak] { if (weak) weak->didWake(); };
        handlers.sessionResignedActive = [weak] { if (weak) weak->sessionResignedActive(); };
        handlers.sessionBecameActive = [weak] { if (weak) weak->sessionBecameActive(); };
        handlers.displayChanged = [weak] { if (weak) weak->displayChanged(); };
        services_.systemEvents->observe(std::move(handlers));
    }

    configureLaunchAtLogin();

    // A login launch stays in the background with its preview paused; showMainWindow resumes it
    // later.
    if (launchedAsLoginItem_) {
        if (preview_) preview_->pause();
    } else {
        showMainWindow();
    }

    // Without the capture permission the effect stays off here, even if the stored setting or
    // --live asks for it.
    const bool wantsEffect = defaults_->boolValue("followLidEnabled") || hasArgument("--live");
    if (wantsEffect && services_.preflightScreenCapture && services_.preflightScreenCapture()) {
        setEnabled(true, true);
    }
}

void AppController::restoreSettings() {
    // The stored style, kept only when the current catalog lists it and can use it.
    style_ = FoldStyle::fromSavedName(defaults_->string("style").value_or("")).value_or(FoldStyle::Case::duo);
    // A stored style must be both listed and usable. Otherwise the first usable mode takes over,
    // and Duo is the last resort when there is none or it has no fold style.
    const EffectMode stored(style_);
    const auto modes = ui_->catalogModes();
    const bool listed = std::any_of(modes.begin(), modes.end(),
                                    [&](const EffectMode& mode) { return mode.rawValue() == stored.rawValue(); });
    if (!(listed && ui_->isUsable(stored))) {
        const auto first = firstUsableCatalogMode();
        style_ = first && first->foldStyle ? *first->foldStyle : FoldStyle(FoldStyle::Case::duo);
    }
    // The style is held in style_ and in state_, and the two must be changed together.
    state_.style = style_;

    const MotionSettings settings(*defaults_);
    state_.settings = settings;
    ui_->setMotionSettings(settings);
    ui_->setRandomMode(defaults_->boolValue("randomMode"));
    ui_->setSelectedMode(EffectMode(style_));

    AppUIModel::ModeSet favorites;
    // Names that do not map to a style are skipped, so one bad entry does not cost the user the
    // rest of the list.
    for (const auto& name : defaults_->stringArray("favorites").value_or(std::vector<std::string>{})) {
        if (const auto style = FoldStyle::fromSavedName(name)) favorites.insert(EffectMode(*style));
    }
    ui_->setFavorites(std::move(favorites));

    const auto category = defaults_->string("category");
    ui_->setCategory(category ? effectCategoryFromRawValue(*category).value_or(EffectCategory::all)
                              : EffectCategory::all);
}

void AppController::buildWindows() {
    if (!services_.makePreview) throw std::runtime_error("Vulkan is unavailable on this computer.");
    preview_ = services_.makePreview(QSize(previewWidth, previewHeight));
    if (!preview_) throw std::runtime_error("Vulkan is unavailable on this computer.");

    ui_->setInstalledModes(preview_->installedModes());

    const auto modes = ui_->catalogModes();
    // Checks the selection again now that the model knows the installed modes. When no mode is
    // usable the selection stays as it is.
    if (std::find(modes.begin(), modes.end(), ui_->selectedMode()) == modes.end()) {
        if (const auto first = firstUsableCatalogMode()) {
            style_ = first->foldStyle.value_or(FoldStyle::Case::duo);
            state_.style = style_;
            ui_->setSelectedMode(EffectMode(style_));
        }
    }

    // Without a path, as in the UI-preview mode, sampleDesktop uses the fallback picture.
    wallpaperURL_ = (!isUIPreview_ && services_.desktopImageFile) ? services_.desktopImageFile() : std::nullopt;

    const QImage sample = sampleDesktop(wallpaperURL_);
    if (preview_->hasDevice()) preview_->setPreviewPicture(sample);
    // For the 1440 x 800 sample this gives 1.8; the casts keep an integer division from cutting it
    // to 1.
    ui_->setDesktopAspect(static_cast<double>(sample.width()) / static_cast<double>(sample.height()));
    renderPosters(sample);

    preview_->setStyle(style_);
    preview_->setProgressImmediately(0.5f, false);

    ui_->setActions(this);
    // A missing service function counts as false. The observer below keeps the model up to date
    // afterwards.
    ui_->setReduceMotion(services_.reduceMotion && services_.reduceMotion());
    if (services_.observeReduceMotion) {
        QPointer<AppController> self(this);
        services_.observeReduceMotion([self](bool on) {
            if (self) self->ui_->setReduceMotion(on);
        });
    }
    ui_->setScreenCapturePermission(services_.preflightScreenCapture && services_.preflightScreenCapture());

    if (!services_.windows) throw std::runtime_error("No window system is available.");
    QPointer<AppController> weak(this);
    WindowSystem::MainWindowSpec spec;
    // The window gets raw pointers; the controller keeps ownership of the model and the preview.
    spec.model = ui_.get();
    spec.preview = preview_.get();
    // A close request goes through windowShouldClose, which hides the window instead. Once the
    // controller is gone, the close is allowed.
    spec.shouldClose = [weak] { return weak ? weak->windowShouldClose() : true; };
    spec.centreAgain = isUIPreview_;
    spec.defaults = defaults_;
    mainWindow_ = services_.windows->makeMainWindow(spec);
    if (!mainWindow_) throw std::runtime_error("The main window could not be created.");
}

// ---- main window and application callbacks -------------------------------------------------

void AppController::showMainWindow() {
    if (mainWindow_) mainWindow_->show();
    if (preview_ && preview_->isPaused()) preview_->resume(now());
}

bool AppController::applicationShouldHandleReopen(bool) {
    if (!isReady_) return false;
    showMainWindow();
    return true;
}

void AppController::applicationDidBecomeActive() {
    if (!isReady_) return;
    if (AppEnvironment::updatableBundles().contains(services_.bundleIdentifier)) refreshCatalog();
    refreshWallpaper();
    refreshSystemState();
}

void AppController::applicationWillTerminate() {
    // With the task cancelled first, a result still on its way no longer matches catalogTask_ and
    // is not applied.
    cancelCatalogTask();
    if (services_.updates) services_.updates->stop();
    playerTimer_.reset();
    stopWakeOpening();
    stopDemo();
    stopCapture();
    services_.sensor->disconnect();
    // Clearing this flag and the pointer below keeps a second call from removing the same things
    // again.
    if (hotKey_ && services_.hotKeys) {
        services_.hotKeys->removeAll();
        hotKey_ = false;
    }
    if (localKeys_) {
        // The monitor is a child of this QObject. Deleting it takes it off the child list, so the
        // controller's destruction does not delete it again.
        delete localKeys_;
        localKeys_ = nullptr;
    }
}

// Returning false vetoes the close, because showMainWindow shows the same window again later. When
// there is no window there is nothing to hide, so the close may go ahead.
bool AppController::windowShouldClose() {
    if (!mainWindow_) return true;
    closePlayer();
    if (preview_) preview_->pause();
    mainWindow_->hide();
    return false;
}

}  // namespace snoozle
